// The catalogue data: 54 built-in styles, the family defaults, the family tags, the genre groups and
// the seven compatibility styles.

#include "arranger-core/style/assembly/detail/builtin_style_table.hpp"

namespace tarvel::arranger::detail {

namespace {

using B = BuiltinStyle;
using F = StyleFamily;
using G = GenreGroup;
using K = rhythm::GrooveKind;

// Columns are style, registry id, document name, family, menu group, English and Chinese name,
// groove, then English and Chinese description. Family and group are independent: PopRock plays
// from the rock defaults but is listed under Pop, and JazzFusion uses the funk defaults under
// Jazz. The groove overrides the family's feel, so LatinJazz is Straight although its family
// swings. The ten family names all occur as registry ids, for instance "jazz" for Swing and
// "metal" for HeavyMetal, which is why registry ids and document names must not be mixed up. No
// row uses the older groups Blues, Funk or Country.
constexpr CatalogueRow catalogue[] = {
    {B::ModernPop, "pop", "modern_pop", F::Pop, G::Pop, "Modern Pop", "现代流行", K::Straight,
     "Syncopated root bass, eighth-note hats and firm backbeats.", "切分根音贝斯、八分踩镲与扎实反拍。"},
    {B::PopRock, "pop-rock", "pop_rock", F::Rock, G::Pop, "Pop Rock", "流行摇滚", K::Straight,
     "Eighth-note root/fifth drive with picked bass and backbeats.", "八分根音/五度推进，拨片贝斯与反拍。"},
    {B::SynthPop, "synth-pop", "synth_pop", F::Pop, G::Pop, "Synth Pop", "合成器流行", K::Straight,
     "Octave bass, four-on-the-floor kick and offbeat open hats.", "八度贝斯、四踩底鼓与弱拍开镲。"},
    {B::IndiePop, "indie-pop", "indie_pop", F::Indie, G::Pop, "Indie Pop", "独立流行", K::Straight,
     "Broken-chord bass, quarter hats and an open-hat answer.", "分解和弦贝斯、四分踩镲与开镲回应。"},
    {B::Ballad, "pop-ballad", "ballad", F::Pop, G::Pop, "Ballad", "抒情流行", K::Straight,
     "Long two-beat bass notes and spacious side-stick backbeats.", "二拍长音贝斯与舒展的边击反拍。"},
    {B::ClassicRock, "rock", "classic_rock", F::Rock, G::Rock, "Classic Rock", "经典摇滚", K::Straight,
     "Picked eighth-note bass, eighth hats and solid snare backbeats.", "拨片八分贝斯、八分踩镲与扎实的军鼓反拍。"},
    {B::Alternative, "alternative", "alternative", F::Alternative, G::Rock, "Alternative", "另类摇滚", K::Straight,
     "Sustained broken-chord bass with displaced kick accents.", "延音分解和弦贝斯与错位底鼓重音。"},
    {B::IndieRock, "indie", "indie_rock", F::Indie, G::Rock, "Indie Rock", "独立摇滚", K::Straight,
     "Spacious root/fifth bass with a quarter-note ride pulse.", "舒展的根音/五度贝斯与四分叮叮镲律动。"},
    {B::HardRock, "hard-rock", "hard_rock", F::Rock, G::Rock, "Hard Rock", "硬摇滚", K::Straight,
     "Short root/fifth bass, doubled kick attacks and open hats.", "短促根音/五度贝斯、双击底鼓与开镲。"},
    {B::Punk, "punk", "punk", F::Punk, G::Rock, "Punk", "朋克", K::Straight,
     "Driving eighth-note bass and open-hat backbeat propulsion.", "推进的八分贝斯与开镲反拍驱动。"},
    {B::GarageRock, "garage-rock", "garage_rock", F::Rock, G::Rock, "Garage Rock", "车库", K::Straight,
     "Quarter-note bass and kick with eighth hats and crash accents.", "四分贝斯与底鼓，配八分踩镲与强音镲重音。"},
    {B::HeavyMetal, "metal", "heavy_metal", F::Metal, G::Metal, "Heavy Metal", "重金属", K::Straight,
     "Picked root/fifth bass, busy kick figures and ride-led eighths.",
     "拨片根音/五度贝斯、密集底鼓音型与叮叮镲主导的八分音符。"},
    {B::ThrashMetal, "thrash-metal", "thrash_metal", F::Metal, G::Metal, "Thrash Metal", "激流", K::Straight,
     "Tight sixteenth-note bass and kick under eighth-note hats.", "紧凑的十六分贝斯与底鼓，上方为八分踩镲。"},
    {B::GrooveMetal, "groove-metal", "groove_metal", F::Metal, G::Metal, "Groove Metal", "律动金属", K::Straight,
     "Short syncopated bass/kick figures with a half-time snare.", "短促切分的贝斯/底鼓音型与半速军鼓。"},
    {B::AlternativeMetal, "alternative-metal", "alternative_metal", F::Metal, G::Metal, "Alternative Metal", "另类金属",
     K::Straight, "Octave bass, displaced kicks and spacious half-time snare.", "八度贝斯、错位底鼓与舒展的半速军鼓。"},
    {B::ProgressiveMetal, "progressive-metal", "progressive_metal", F::Metal, G::Metal, "Progressive Metal", "前卫金属",
     K::Straight, "Two-bar broken-chord bass and shifting kick groups.", "两小节分解和弦贝斯与移位的底鼓分组。"},
    {B::TraditionalBlues, "blues", "traditional_blues", F::Blues, G::BluesAndSoul, "Traditional Blues", "传统蓝调",
     K::Triplet, "Shuffled root/fifth eighths with matching hats and backbeats.",
     "根音与五度八分 Shuffle 三连律动，踩镲与反拍同步。"},
    {B::BluesRock, "blues-rock", "blues_rock", F::Rock, G::BluesAndSoul, "Blues Rock", "蓝调摇滚", K::Triplet,
     "Shuffled picked bass, ride eighths and a late-bar pickup.", "Shuffle 拨片贝斯、八分叮叮镲与小节末弱起。"},
    {B::Soul, "soul", "soul", F::Blues, G::BluesAndSoul, "Soul", "灵魂", K::Straight,
     "Connected root/fifth bass with anticipated notes and side-stick.", "连贯的根音/五度贝斯，带提前音与边击。"},
    {B::Funk, "funk", "funk", F::Funk, G::BluesAndSoul, "Funk", "放克", K::Straight,
     "Short syncopated octave bass, sixteenth hats and ghost snare.", "短促切分八度贝斯、十六分踩镲与幽灵军鼓。"},
    {B::Motown, "motown", "motown", F::Blues, G::BluesAndSoul, "Motown", "Motown", K::Straight,
     "Moving broken-chord bass over quarter kicks and backbeats.", "流动的分解和弦贝斯，配四分底鼓与反拍。"},
    {B::Swing, "jazz", "swing", F::Jazz, G::Jazz, "Swing", "摇摆", K::Swing,
     "Quarter-note walking bass, skip ride and pedal hat on 2 and 4.",
     "四分行进贝斯、摇摆叮叮镲与第 2、4 拍踩镲脚踏。"},
    {B::Bebop, "bebop", "bebop", F::Jazz, G::Jazz, "Bebop", "比波普", K::Swing,
     "Two-bar walking phrases, eighth pickups and light snare comping.", "两小节行进乐句、八分弱起与轻柔军鼓伴奏。"},
    {B::CoolJazz, "cool-jazz", "cool_jazz", F::Jazz, G::Jazz, "Cool Jazz", "冷爵士", K::Swing,
     "Two-beat bass, quarter ride and sparse side-stick responses.", "二拍贝斯、四分叮叮镲与稀疏的边击回应。"},
    {B::JazzFusion, "jazz-fusion", "jazz_fusion", F::Funk, G::Jazz, "Jazz Fusion", "融合爵士", K::Straight,
     "Syncopated broken-chord bass with sixteenth-note ride.", "切分分解和弦贝斯与十六分叮叮镲。"},
    {B::SmoothJazz, "smooth-jazz", "smooth_jazz", F::Funk, G::Jazz, "Smooth Jazz", "顺滑爵士", K::Straight,
     "Connected broken-chord bass and smooth side-stick backbeats.", "连贯的分解和弦贝斯与顺滑的边击反拍。"},
    {B::LatinJazz, "latin-jazz", "latin_jazz", F::Jazz, G::Jazz, "Latin Jazz", "拉丁爵士", K::Straight,
     "Straight two-bar anticipated bass and clave-like side-stick.", "直拍两小节提前贝斯与克拉维式边击。"},
    {B::BoomBap, "boom-bap", "boom_bap", F::Pop, G::HipHopAndRnB, "Boom Bap", "Boom Bap", K::Straight,
     "Short root/fifth bass, displaced kicks and firm backbeats.", "短促根音/五度贝斯、错位底鼓与扎实反拍。"},
    {B::Trap, "trap", "trap", F::Pop, G::HipHopAndRnB, "Trap", "Trap", K::Straight,
     "Long bass tones, half-time snare and thirty-second-note hat rolls.", "长音贝斯、半速军鼓与三十二分踩镲滚奏。"},
    {B::ModernHipHop, "modern-hip-hop", "modern_hip_hop", F::Pop, G::HipHopAndRnB, "Modern Hip-Hop", "Modern Hip-Hop",
     K::Straight, "Sustained octave bass and aligned kicks around a half-time snare.",
     "延音八度贝斯与对齐的底鼓，围绕半速军鼓。"},
    {B::ContemporaryRnB, "contemporary-rnb", "contemporary_rn_b", F::Pop, G::HipHopAndRnB, "Contemporary R&B",
     "Contemporary R&B", K::Straight, "Legato broken-chord bass, sixteenth hats and side-stick.",
     "连奏分解和弦贝斯、十六分踩镲与边击。"},
    {B::NeoSoul, "neo-soul", "neo_soul", F::Pop, G::HipHopAndRnB, "Neo Soul", "Neo Soul", K::Straight,
     "Displaced bass, kick and side-stick phrases with uneven accents.", "错位的贝斯、底鼓与边击乐句，重音参差。"},
    {B::House, "house", "house", F::Pop, G::Electronic, "House", "House", K::Straight,
     "Offbeat octave bass and open hats over four-on-the-floor kick.", "弱拍八度贝斯与开镲，配四踩底鼓。"},
    {B::Techno, "techno", "techno", F::Pop, G::Electronic, "Techno", "Techno", K::Straight,
     "Short root-bass pulses, four kicks and sixteenth hats.", "短促根音贝斯脉冲、四下底鼓与十六分踩镲。"},
    {B::Trance, "trance", "trance", F::Pop, G::Electronic, "Trance", "Trance", K::Straight,
     "Rolling offbeat octave bass, four kicks and open-hat lifts.", "滚动的弱拍八度贝斯、四下底鼓与开镲提升。"},
    {B::DrumAndBass, "drum-and-bass", "drum_and_bass", F::Pop, G::Electronic, "Drum & Bass", "Drum & Bass", K::Straight,
     "Syncopated bass and kick breaks with sixteenth hats and ghost snare.",
     "切分贝斯与底鼓碎拍，配十六分踩镲与幽灵军鼓。"},
    {B::Downtempo, "downtempo", "downtempo", F::Pop, G::Electronic, "Downtempo", "Downtempo", K::Straight,
     "Long root/fifth bass, sparse kicks and a half-time side-stick.", "长音根音/五度贝斯、稀疏底鼓与半速边击。"},
    {B::Synthwave, "synthwave", "synthwave", F::Pop, G::Electronic, "Synthwave", "Synthwave", K::Straight,
     "Pulsing octave eighths with sixteenth hats and steady backbeats.",
     "律动的八度八分音符，配十六分踩镲与稳定反拍。"},
    {B::Folk, "folk", "folk", F::Country, G::FolkAndCountry, "Folk", "民谣", K::Straight,
     "Two-beat root/fifth bass with restrained kick and side-stick.", "二拍根音/五度贝斯，配克制的底鼓与边击。"},
    {B::Country, "country", "country", F::Country, G::FolkAndCountry, "Country", "乡村", K::Straight,
     "Root/fifth bass with a pickup and alternating ghost snare touches.",
     "带弱起的根音/五度贝斯与交替的幽灵军鼓点缀。"},
    {B::Bluegrass, "bluegrass", "bluegrass", F::Country, G::FolkAndCountry, "Bluegrass", "蓝草", K::Straight,
     "Short two-beat root/fifth bass with pedal-hat foot taps only.", "短促二拍根音/五度贝斯，仅有踩镲脚踏。"},
    {B::Americana, "americana", "americana", F::Country, G::FolkAndCountry, "Americana", "Americana", K::Straight,
     "Connected quarter-note broken chords with offbeat hats.", "连贯的四分分解和弦与弱拍踩镲。"},
    {B::FolkRock, "folk-rock", "folk_rock", F::Rock, G::FolkAndCountry, "Folk Rock", "民谣摇滚", K::Straight,
     "Picked root/fifth figures with eighth hats and an open-hat answer.", "拨片根音/五度音型、八分踩镲与开镲回应。"},
    {B::Reggae, "reggae", "reggae", F::Funk, G::LatinAndReggae, "Reggae", "Reggae", K::Straight,
     "Offbeat bass with kick and side-stick together on beat 3.", "弱拍贝斯，底鼓与边击同落第 3 拍。"},
    {B::Ska, "ska", "ska", F::Punk, G::LatinAndReggae, "Ska", "Ska", K::Straight,
     "Quarter-note root/fifth bass and kick with offbeat open hats.", "四分根音/五度贝斯与底鼓，配弱拍开镲。"},
    {B::BossaNova, "bossa-nova", "bossa_nova", F::Jazz, G::LatinAndReggae, "Bossa Nova", "Bossa Nova", K::Straight,
     "Two-bar root/fifth anticipation with a side-stick rhythm.", "两小节根音/五度提前音与边击节奏。"},
    {B::Samba, "samba", "samba", F::Jazz, G::LatinAndReggae, "Samba", "Samba", K::Straight,
     "Quick root/fifth bass and kick figures with side-stick and low tom.",
     "快速根音/五度贝斯与底鼓音型，配边击与低通鼓。"},
    {B::Salsa, "salsa", "salsa", F::Funk, G::LatinAndReggae, "Salsa", "Salsa", K::Straight,
     "Anticipated two-bar bass, clave-like side-stick and ride-bell accents.",
     "两小节提前贝斯、克拉维式边击与叮叮镲镲帽重音。"},
    {B::LatinPop, "latin-pop", "latin_pop", F::Funk, G::LatinAndReggae, "Latin Pop", "Latin Pop", K::Straight,
     "Syncopated octave bass with a three-hit side-stick pattern.", "切分八度贝斯与三击边击音型。"},
    {B::Classical, "classical", "classical", F::Jazz, G::CinematicAndTraditional, "Classical", "古典", K::Straight,
     "Legato bass arpeggios with sparse low tom; bass/percussion only.", "连奏贝斯琶音与稀疏低通鼓；仅贝斯与打击乐。"},
    {B::Orchestral, "orchestral", "orchestral", F::Jazz, G::CinematicAndTraditional, "Orchestral", "管弦", K::Straight,
     "Long bass roots with low tom and cymbal; no orchestral instruments.", "长音根音贝斯配低通鼓与镲片；无管弦乐器。"},
    {B::Cinematic, "cinematic", "cinematic", F::Jazz, G::CinematicAndTraditional, "Cinematic", "影视", K::Straight,
     "Short pedal-bass pulses and a tom ostinato; bass/percussion only.",
     "短促持续低音脉冲与通鼓固定音型；仅贝斯与打击乐。"},
    {B::Ambient, "ambient", "ambient", F::Jazz, G::CinematicAndTraditional, "Ambient", "氛围", K::Straight,
     "Sustained bass with sparse quiet cymbal; no pad instruments.", "延音贝斯配稀疏轻柔的镲片；无铺底乐器。"},
    {B::World, "world", "world", F::Jazz, G::CinematicAndTraditional, "World", "世界音乐", K::Straight,
     "3+3+2 bass groups with interlocking toms; bass/percussion only.", "3+3+2 贝斯分组与交错通鼓；仅贝斯与打击乐。"},
};
// The array takes its length from its rows, so this ties it to the constant that sizes the style
// list and the name list. Adding a style means changing the enum, the count and this table
// together.
static_assert(std::size(catalogue) == builtin_style_count);
// row_of uses the enum value as the array position without comparing the row's own style field.
// Two swapped rows would silently give each style the other's name, family and groove, so the
// order is proved at compile time.
static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(catalogue); ++i) {
            // PopRock has the value 1, for example, so it must stand in the second row. A new
            // style inserted in the middle of the enum needs its row at the same place here.
            if (static_cast<std::size_t>(catalogue[i].style) != i) return false;
        }
        return true;
    }(),
    "catalogue rows are in index order");

// Leaves the manifest's groove feel empty, which is distinct from an explicit Straight. Rock, Pop,
// Metal, Indie, Funk and Alternative use it. Built-in manifests always overwrite it with their
// row's groove, and the compatibility styles built on Rock or Pop set a feel of their own, so the
// empty value survives only in a plain family_base_manifest result.
constexpr std::optional<rhythm::GrooveFeel> absent = std::nullopt;
// The feel of Punk and Country. It has the same content as the feel compatibility_manifest writes
// for FeelChange::Straight, so a family default and an explicit change to straight compare alike.
constexpr std::optional<rhythm::GrooveFeel> straight = rhythm::GrooveFeel{K::Straight, 2.0f};
// The Blues family's feel. Slow Blues keeps it together with the family swing of 0.12. Built-in
// blues styles replace it: TraditionalBlues is Triplet again through its own row, while Soul and
// Motown become Straight.
constexpr std::optional<rhythm::GrooveFeel> triplet = rhythm::GrooveFeel{K::Triplet, 2.0f};
// The Jazz family's feel. Jazz Two-Feel and Jazz Ballad inherit it unchanged because their rows
// say Keep, whereas built-in styles of the family swing only if their catalogue row says so, as
// Swing, Bebop and CoolJazz do.
constexpr std::optional<rhythm::GrooveFeel> swing_2 = rhythm::GrooveFeel{K::Swing, 2.0f};

using T = BassTechnique;

// clang-format off
constexpr FamilyDefaultsRow family_defaults[] = {
    // family        feel      swing   bassI  drumI  octave  fillP  fillD  human  A  B  subdiv  velVar    min  pref  max  drBri  drBody  drDec  drNoise  dv  bsBri  bsSus  technique
    {F::Rock,        absent,   0.0f,   1.0f,  1.0f,  0.08f,  0.62f, 0.72f, 0.7f,  1, 1, {2, 4}, {7, 8},   70,  128,  200, 0.58f, 0.7f,   0.58f, 0.52f,   0,  0.74f, 0.42f, T::Pick},
    {F::Pop,         absent,   0.01f,  0.9f,  0.88f, 0.06f,  0.48f, 0.52f, 0.42f, 5, 5, {2, 4}, {4, 5},   65,  112,  175, 0.72f, 0.56f,  0.44f, 0.26f,   4,  0.68f, 0.65f, T::Synth},
    {F::Blues,       triplet,  0.12f,  0.86f, 0.8f,  0.04f,  0.58f, 0.58f, 0.92f, 3, 1, {1, 2}, {9, 8},   45,  96,   190, 0.35f, 0.76f,  0.66f, 0.62f,   1,  0.38f, 0.66f, T::Finger},
    {F::Metal,       absent,   0.0f,   1.08f, 1.08f, 0.12f,  0.72f, 0.88f, 0.3f,  4, 4, {4, 4}, {5, 6},   75,  150,  260, 0.56f, 0.95f,  0.5f,  0.4f,    3,  0.88f, 0.28f, T::Pick},
    {F::Indie,       absent,   0.025f, 0.84f, 0.8f,  0.1f,   0.56f, 0.64f, 1.0f,  5, 6, {2, 2}, {10, 10}, 55,  106,  180, 0.48f, 0.6f,   0.78f, 0.58f,   1,  0.52f, 0.7f,  T::Pick},
    {F::Funk,        absent,   0.055f, 1.02f, 0.94f, 0.24f,  0.66f, 0.78f, 0.86f, 2, 2, {4, 4}, {12, 12}, 65,  104,  155, 0.75f, 0.67f,  0.25f, 0.48f,   2,  0.76f, 0.28f, T::Finger},
    {F::Punk,        straight, 0.0f,   1.1f,  1.08f, 0.03f,  0.52f, 0.68f, 0.46f, 1, 7, {2, 2}, {5, 7},   90,  172,  260, 0.82f, 0.78f,  0.2f,  0.6f,    2,  0.9f,  0.2f,  T::Pick},
    {F::Country,     straight, 0.0f,   0.82f, 0.72f, 0.05f,  0.42f, 0.44f, 0.82f, 6, 8, {1, 2}, {7, 7},   55,  108,  190, 0.68f, 0.55f,  0.52f, 0.44f,   0,  0.62f, 0.55f, T::Finger},
    {F::Alternative, absent,   0.015f, 0.94f, 0.92f, 0.12f,  0.7f,  0.8f,  0.94f, 1, 6, {2, 4}, {10, 11}, 55,  118,  210, 0.44f, 0.82f,  0.72f, 0.7f,    3,  0.48f, 0.8f,  T::Synth},
    {F::Jazz,        swing_2,  0.0f,   0.88f, 1.08f, 0.0f,   0.5f,  0.58f, 0.7f,  7, 9, {1, 2}, {6, 9},   45,  132,  280, 0.52f, 0.58f,  0.62f, 0.5f,    5,  0.42f, 0.58f, T::Acoustic},
};
// clang-format on

constexpr std::string_view rock_tags_en[] = {"driving", "backbeat", "guitar"};
// Chinese tags follow the order of the English list, so an edit to one list should be carried over
// to the other. Nothing in the code pairs them up: each list is copied whole into its own
// language's part of the manifest.
constexpr std::string_view rock_tags_zh[] = {"推进", "反拍", "吉他"};
constexpr std::string_view pop_tags_en[] = {"polished", "four-on-the-floor", "pocket"};
constexpr std::string_view pop_tags_zh[] = {"精致", "四踩", "律动"};
constexpr std::string_view blues_tags_en[] = {"shuffle", "walking", "swing"};
// The same Chinese word can stand for different English tags, here the first one for "shuffle" and
// in the jazz list for "swing". Tags therefore cannot be matched across languages by their text,
// only by position within one family.
constexpr std::string_view blues_tags_zh[] = {"摇摆", "行走贝斯", "律动"};
constexpr std::string_view jazz_tags_en[] = {"walking", "swing", "acoustic", "ride"};
// Jazz has four tags where the other families have three. The lists are passed as spans that carry
// their own length, so the counts may differ between families.
constexpr std::string_view jazz_tags_zh[] = {"行进贝斯", "摇摆", "原声", "叮叮镲"};

// Rows are found by family, so their order does not matter and a family may be left out. Metal,
// Indie, Funk, Punk, Country and Alternative have none: their base manifests get no English tags
// from here and an empty Chinese list. The seven compatibility styles use only the four families
// listed, so each of them receives tags. Built-in manifests discard these tags in favour of the
// registry id, "bass" and "drums".
constexpr FamilyTagsRow family_tags[] = {
    {F::Rock, rock_tags_en, rock_tags_zh},
    {F::Pop, pop_tags_en, pop_tags_zh},
    {F::Blues, blues_tags_en, blues_tags_zh},
    {F::Jazz, jazz_tags_en, jazz_tags_zh},
};

// The position is the group code, since group_row indexes this table and does not look at the
// first column. A row out of enum order would show the wrong name: code 7 must be Blues & Soul.
// The first row also serves every code past the end. The older groups keep their rows because
// compatibility manifests take their genre text from the raw code: Slow Blues stores 3 and reads
// "Blues", although the menu lists it under Blues & Soul.
constexpr GenreGroupRow genre_groups[] = {
    {G::Rock, "Rock", "摇滚"},
    {G::Pop, "Pop", "流行"},
    {G::Jazz, "Jazz", "爵士"},
    {G::Blues, "Blues", "布鲁斯"},
    {G::Funk, "Funk", "放克"},
    {G::Metal, "Metal", "金属"},
    {G::Country, "Country", "乡村"},
    {G::BluesAndSoul, "Blues & Soul", "蓝调/灵魂"},
    {G::HipHopAndRnB, "Hip-Hop & R&B", "Hip-Hop & R&B"},
    {G::Electronic, "Electronic", "电子"},
    {G::FolkAndCountry, "Folk & Country", "民谣/乡村"},
    {G::LatinAndReggae, "Latin & Reggae", "拉丁/加勒比"},
    {G::CinematicAndTraditional, "Cinematic & Traditional", "影视/传统"},
    {G::OtherStyles, "Other styles", "其他风格"},
};

using C = FeelChange;

// After the texts come family, group code, phrase recipe, second subdivision (0 keeps the
// family's), feel change, whether swing is cleared, and a family to borrow the timbre from. Blues
// Rock traced through: it starts from the rock defaults, stores group 3 and recipe 10, keeps the
// subdivisions {2, 4}, gets a triplet feel, zero swing and the blues timbre. Jazz Ballad keeps the
// jazz feel but narrows {1, 2} to {1, 1}. The ids "pop-ballad" and "blues-rock" also occur in the
// catalogue, so an id alone does not tell which table a manifest came from.
constexpr CompatibilityRow compatibility[] = {
    {"britpop", "Britpop", "英伦摇滚", "Quarter-note bass drive; hats open into a ride-led answer.",
     "四分贝斯推进，镲片在回应乐句转向叮叮镲。", F::Rock, 0, 3, 2, C::Straight, true, std::nullopt},
    {"pop-ballad", "Pop Ballad", "流行抒情", "Long bass notes, sparse kick and side-stick backbeats.",
     "长音贝斯、疏落底鼓与边击反拍。", F::Pop, 1, 6, 2, C::Straight, true, std::nullopt},
    {"disco-pop", "Disco Pop", "迪斯科流行", "Four-on-the-floor kick, offbeat open hats and octave bass.",
     "四踩底鼓、弱拍开镲与八度贝斯。", F::Pop, 1, 7, 0, C::Straight, true, std::nullopt},
    {"slow-blues", "Slow Blues", "慢板布鲁斯", "Sustained two-beat bass and spacious shuffled drum answers.",
     "二拍长音贝斯，留有空间的摇摆鼓组回应。", F::Blues, 3, 9, 2, C::Keep, false, std::nullopt},
    {"blues-rock", "Blues Rock", "布鲁斯摇滚", "Shuffled eighth-note bass drive and firm snare backbeats.",
     "摇摆八分贝斯推进，军鼓反拍扎实。", F::Rock, 3, 10, 0, C::Triplet, true, F::Blues},
    {"jazz-two-feel", "Jazz Two-Feel", "二拍爵士", "Half-note acoustic bass; the ride opens up at phrase endings.",
     "二分原声贝斯，句末叮叮镲增加摇摆细分。", F::Jazz, 2, 12, 0, C::Keep, false, std::nullopt},
    {"jazz-ballad", "Jazz Ballad", "爵士抒情",
     "Spacious acoustic bass, quarter-note ride and quiet side-stick comping.",
     "舒展的原声贝斯、四分叮叮镲与轻奏边击伴奏。", F::Jazz, 2, 13, 1, C::Keep, false, std::nullopt},
};

// Every manifest starts with these seven meters in this order. Compatibility styles support
// nothing beyond them, so a meter added here reaches all styles, old and new, while one added to
// the list below reaches the built-in styles only.
constexpr sequencer::TimeSignature base_meter_list[] = {
    {3, 4}, {4, 4}, {6, 8}, {5, 4}, {7, 8}, {9, 8}, {11, 8},
};
// Appended after the base meters, giving each built-in style fourteen. The two lists share no
// entry and must stay that way, because they are joined without a check for duplicates. Numerator
// and denominator both count: {7, 4} here is a different meter from {7, 8} above.
constexpr sequencer::TimeSignature builtin_extra_meter_list[] = {
    {2, 4}, {3, 8}, {7, 4}, {8, 4}, {10, 4}, {11, 4}, {12, 8},
};

}  // namespace

// The span refers to a constant array with static storage, so rows, and the text views inside
// them, may be kept for the life of the program. Callers rely on the order here, since a style's
// number is its index.
std::span<const CatalogueRow> catalogue_rows() { return catalogue; }
// Searched by family, except that the first row doubles as the answer for a family without one, so
// rock must stay at the front. Each row keeps its tempos in the order minimum, preferred, maximum.
// Built-in styles do not override these: Trap, House and DrumAndBass all belong to Pop and share
// its 65, 112 and 175 BPM.
std::span<const FamilyDefaultsRow> family_defaults_rows() { return family_defaults; }
// May lack a family, so a caller has to handle a failed search rather than use the first row as a
// fallback.
std::span<const FamilyTagsRow> family_tags_rows() { return family_tags; }
// Indexed by group code. Its length is also the limit that decides which codes are known, so a new
// group needs both an enumerator and a row at the matching position.
std::span<const GenreGroupRow> genre_group_rows() { return genre_groups; }
// The order here becomes the order of the compatibility manifests, which are built by walking the
// rows from first to last.
std::span<const CompatibilityRow> compatibility_rows() { return compatibility; }
std::span<const sequencer::TimeSignature> base_meters() { return base_meter_list; }
// Used only for built-in styles, after the base meters have been copied in.
std::span<const sequencer::TimeSignature> builtin_extra_meters() { return builtin_extra_meter_list; }

}  // namespace tarvel::arranger::detail
