#!/usr/bin/env python3
"""The built plug-in in a real third-party host: Debian's Ardour, headless.

  ardour_host_check.py <tarvel_plugin.vst3> <plugin-take-render>

1. Ardour's VST3 scanner lists the bundle's class with its name, sub-categories, vendor and version.
2. Ardour's Lua session tool makes a session at a set tempo with Tarvel on a MIDI track and exports
   it: the drums sound and their onsets sit on that tempo's sixteenth-note grid.
3. Volume set through the host lowers the exported level by its own ratio.
4. The session is saved; a marker is put into the plug-in's saved state on disk (the first chord of
   the chart, which nothing but the state carries); the session is reopened and exported at the saved
   level, then saved again after a second Volume: the state Tarvel writes then holds that Volume (so
   it is written anew, not Ardour's copy) and the marker (so the saved state was restored).
5. Sessions at 90, 120 and 160 BPM, and one whose tempo map ramps, are exported and listened to
   beside a render of the same state in our own host, whose position is exact for the tempo Ardour's
   map gives each block: after the first sound, the export sounds nearly all the time, its notes
   last as long as ours, and its onsets fall on ours.

Everything runs in a temporary home with Ardour's silent "None (Dummy)" audio backend. Exit 0 when
every check holds, 1 when one fails, 77 (skipped) only when Ardour is missing or cannot start.
"""

import array
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
import xml.etree.ElementTree as ElementTree

ARDOUR_LIBS = "/usr/lib/ardour7"
SCANNER = os.path.join(ARDOUR_LIBS, "ardour-vst3-scanner")
LUA_SESSION = "/usr/bin/ardour7-lua"
SESSION_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ardour_session.lua")
SKIP = 77

EXPECTED_CLASS = {"name": "Tarvel", "category": "Instrument|Synth", "vendor": "Morvek Software", "version": "0.1.0"}
BPM = 100
SECONDS = 8
VOLUME = 25  # Ardour shows Volume in percent
SECOND_VOLUME = 40
DEFAULT_VOLUME = 85
GRID_TOLERANCE_S = 0.010
ON_GRID_SHARE = 0.8
# Sessions listened to beside our own render: (name, tempo, tempo the map ramps to, over beats).
LISTENED = [("90 BPM", 90, None), ("120 BPM", 120, None), ("160 BPM", 160, None),
            ("a ramp from 100 to 160 BPM", 100, 160)]
RAMP_BEATS = 12
SOUNDING_SHARE = 0.95
NOTE_LENGTH_SHARE = 0.9
# Ardour's export dithers: its silence is noise of one or two 16-bit steps (about -84 dBFS). A
# sample sounds from four steps up (-78 dBFS), in the export and in our float render alike, and a
# frame sounds when a sample within 1 ms of it does (a quiet tail crosses zero, a cut stays silent).
SILENCE = 4.0 / 32768.0
SOUNDING_REACH_S = 0.001


class CheckFailed(Exception):
    pass


def check(condition, text):
    print(("ok: " if condition else "FAILED: ") + text)
    if not condition:
        raise CheckFailed(text)


def skip(text):
    print("SKIP: " + text)
    sys.exit(SKIP)


def run(command, env, timeout=300):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    return done.returncode, done.stdout + done.stderr


def make_home(root, bundle):
    home = os.path.join(root, "home")
    config = os.path.join(home, ".config", "ardour7")
    os.makedirs(config)
    # Release builds of Ardour hide the silent backend unless the user's configuration shows it.
    with open(os.path.join(config, "config"), "w", encoding="utf-8") as rc:
        rc.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                 '    <Option name="hide-dummy-backend" value="0"/>\n  </Config>\n</Ardour>\n')
    # ~/.vst3 is on Ardour's default VST3 path, so the session finds what the scanner listed.
    os.makedirs(os.path.join(home, ".vst3"))
    linked = os.path.join(home, ".vst3", os.path.basename(bundle.rstrip("/")))
    os.symlink(os.path.abspath(bundle), linked)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    env.pop("DISPLAY", None)
    return env, linked


def scanned_class(env, linked):
    code, text = run([SCANNER, "-f", "-q", linked], dict(env, LD_LIBRARY_PATH=ARDOUR_LIBS), timeout=120)
    check(code == 0, f"Ardour's scanner reads the bundle (exit {code}) {text.strip()}")
    cache = os.path.join(env["XDG_CACHE_HOME"], "ardour7", "vst")
    files = [os.path.join(cache, f) for f in os.listdir(cache) if f.endswith(".v3i")] if os.path.isdir(cache) else []
    check(len(files) == 1, f"the scanner wrote one cache file ({len(files)})")
    classes = ElementTree.parse(files[0]).getroot().findall("VST3Info")
    check(len(classes) == 1, f"the scanner lists one class ({len(classes)})")
    return classes[0].attrib


# The steps each phase of ardour_session.lua prints when it has done its work.
PHASE_STEPS = {
    "create": ["tempo", "MIDI track with Tarvel", "saved"],
    "as_made": ["loaded", "exported as_made"],
    "volume": ["loaded", "Volume", "exported volume_set", "saved"],
    "reopen": ["loaded", "exported reopened", "Volume", "saved"],
}
ATTEMPTS = 5


def run_phase(env, phase, session_dir, out, bpm=BPM, ramp_to=None):
    """Runs one phase; Ardour 7.3's headless tool corrupts its own heap now and then (with its own
    synth in place of Tarvel just as often), so a run that died before its last step is tried again,
    and one that died after it (while closing) is taken."""
    for attempt in range(1, ATTEMPTS + 1):
        if phase == "create":
            shutil.rmtree(session_dir, ignore_errors=True)
        code, text = run(["stdbuf", "-oL", LUA_SESSION, SESSION_SCRIPT],
                         dict(env, TARVEL_PHASE=phase, TARVEL_SESSION_DIR=session_dir, TARVEL_OUT=out,
                              TARVEL_SECONDS=str(SECONDS), TARVEL_BPM=str(bpm), TARVEL_VOLUME=str(VOLUME),
                              TARVEL_SECOND_VOLUME=str(SECOND_VOLUME),
                              **({"TARVEL_RAMP_TO": str(ramp_to), "TARVEL_RAMP_BEATS": str(RAMP_BEATS)}
                                 if ramp_to else {})))
        steps = [line[len("step: "):] for line in text.splitlines() if line.startswith("step: ")]
        done = len(steps) == len(PHASE_STEPS[phase]) and all(
            step.startswith(expected) for step, expected in zip(steps, PHASE_STEPS[phase]))
        print(f"  {phase}, run {attempt}: {', '.join(steps) or 'no step'}; exit {code}")
        if phase == "create" and not steps and ("dummy audio backend" in text or "could not create" in text):
            skip("Ardour's session engine cannot start here:\n" + text[-2000:])
        if done and (code == 0 or code < 0):
            return
        if code > 0 or attempt == ATTEMPTS:
            check(False, f"Ardour's {phase} phase ran\n" + text[-3000:])


def read_wav(path):
    with wave.open(path) as w:
        check(w.getsampwidth() == 2 and w.getnchannels() == 2, f"{os.path.basename(path)} is 16-bit stereo")
        rate = w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    # The louder channel of each frame, as a magnitude 0..1.
    frames = [max(abs(samples[i]), abs(samples[i + 1])) / 32768.0 for i in range(0, len(samples), 2)]
    return rate, frames


def rms(frames):
    return (sum(x * x for x in frames) / max(len(frames), 1)) ** 0.5


def onsets(rate, frames):
    """Frames where a hit starts: a 1 ms peak at least twice the peak of the 8 ms before it."""
    hop = rate // 1000
    envelope = [max(frames[i:i + hop]) for i in range(0, len(frames) - hop + 1, hop)]
    found, last = [], None
    for k in range(8, len(envelope)):
        before = max(envelope[k - 8:k])
        if envelope[k] > 0.02 and envelope[k] > 2.0 * before + 0.005 and (last is None or k - last > 50):
            start = k * hop
            j = start
            while j < start + hop - 1 and frames[j] < 0.5 * envelope[k]:
                j += 1
            found.append(j)
            last = k
    return found


def sounding(rate, frames):
    """For every frame, whether a sample within SOUNDING_REACH_S of it sounds."""
    reach = int(rate * SOUNDING_REACH_S)
    out = [False] * len(frames)
    last = None
    for i, x in enumerate(frames):
        if x >= SILENCE:
            last = i
        out[i] = last is not None and i - last <= reach
    last = None
    for i in range(len(frames) - 1, -1, -1):
        if frames[i] >= SILENCE:
            last = i
        out[i] = out[i] or (last is not None and last - i <= reach)
    return out


def sounding_share(mask):
    """The share of frames that sound from the first sound on, and where that is."""
    first = next((i for i, x in enumerate(mask) if x), len(mask))
    return sum(mask[first:]) / max(len(mask) - first, 1), first


def note_lengths(mask, starts):
    """How long each onset sounds: to the first silent frame, or to the next onset."""
    lengths = []
    for k, start in enumerate(starts):
        end = starts[k + 1] if k + 1 < len(starts) else len(mask)
        j = start
        while j < end and mask[j]:
            j += 1
        lengths.append(j - start)
    return lengths


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2] if ordered else 0


def component_state(chunk):
    """The component's state out of Ardour's saved chunk (a VST3 preset: header, data, chunk list)."""
    check(chunk[:4] == b"VST3", "Ardour's saved state is a VST3 preset")
    list_at = int.from_bytes(chunk[40:48], "little")
    check(chunk[list_at:list_at + 4] == b"List", "the preset has its chunk list")
    for k in range(int.from_bytes(chunk[list_at + 4:list_at + 8], "little")):
        entry = chunk[list_at + 8 + 20 * k:list_at + 28 + 20 * k]
        if entry[:4] == b"Comp":
            offset, size = int.from_bytes(entry[4:12], "little"), int.from_bytes(entry[12:20], "little")
            return chunk[offset:offset + size]
    check(False, "the preset holds the component's state")


def our_render(renderer, bundle, state, tempos, root):
    """The same state in our own host, on the tempo Ardour's map gives each block; as magnitudes."""
    state_path, out_path = os.path.join(root, "state.bin"), os.path.join(root, "ours.f32")
    with open(state_path, "wb") as f:
        f.write(state)
    code, text = run([renderer, bundle, state_path, tempos, out_path], os.environ)
    check(code == 0, f"our host renders the same take (exit {code}) {text.strip()}")
    samples = array.array("f")
    with open(out_path, "rb") as f:
        samples.frombytes(f.read())
    return [max(abs(samples[i]), abs(samples[i + 1])) for i in range(0, len(samples), 2)]


def listen(env, renderer, bundle, root, name, bpm, ramp_to):
    """One session exported by Ardour beside our own render of it: sounding share, notes' lengths
    and onsets, the figures of both printed side by side."""
    session_dir, out = os.path.join(root, "listened"), os.path.join(root, "listened_export")
    shutil.rmtree(out, ignore_errors=True)
    run_phase(env, "create", session_dir, out, bpm, ramp_to)
    run_phase(env, "as_made", session_dir, out, bpm, ramp_to)
    rate, theirs = read_wav(os.path.join(out, "as_made.wav"))
    with open(os.path.join(out, "as_made.tempos"), encoding="ascii") as f:
        tempos = [float(line) for line in f.read().split()[1:]]
    check(abs(tempos[0] - bpm) < 1e-6 and abs(tempos[-1] - (ramp_to or bpm)) < 1e-6 and
          (ramp_to is None or len(set(tempos)) > RAMP_BEATS),
          f"{name}: Ardour's map runs from {tempos[0]:.2f} to {tempos[-1]:.2f} BPM")
    _, _, _, chunk = saved_state(session_dir)
    ours = our_render(renderer, bundle, component_state(chunk), os.path.join(out, "as_made.tempos"), root)
    ours = ours[:len(theirs)]
    their_mask, our_mask = sounding(rate, theirs), sounding(rate, ours)
    share, first = sounding_share(their_mask)
    our_share, our_first = sounding_share(our_mask)
    print(f"  {name}: sounding after the first sound {share:.1%} in Ardour, {our_share:.1%} in our host "
          f"(first sound at frame {first}, ours {our_first})")
    check(share >= SOUNDING_SHARE * our_share,
          f"{name}: Ardour's export sounds at least {SOUNDING_SHARE:.0%} as much as ours ({share:.1%} against {our_share:.1%})")
    their_hits, our_hits = onsets(rate, theirs), onsets(rate, ours)
    lengths, our_lengths = note_lengths(their_mask, their_hits), note_lengths(our_mask, our_hits)
    print(f"  {name}: {len(their_hits)} onsets in Ardour, {len(our_hits)} in our host; median note "
          f"{median(lengths) / rate * 1000:.0f} ms in Ardour, {median(our_lengths) / rate * 1000:.0f} ms in ours; "
          f"shortest {min(lengths, default=0) / rate * 1000:.0f} ms, ours {min(our_lengths, default=0) / rate * 1000:.0f} ms")
    check(len(their_hits) >= 8, f"{name}: {len(their_hits)} onsets in {SECONDS} s")
    check(median(lengths) >= NOTE_LENGTH_SHARE * median(our_lengths),
          f"{name}: Ardour's notes last as long as ours (median {median(lengths)} frames, ours {median(our_lengths)})")
    matched = [o for o in their_hits if any(abs(o - p) <= GRID_TOLERANCE_S * rate for p in our_hits)]
    check(len(matched) >= ON_GRID_SHARE * len(their_hits),
          f"{name}: {len(matched)} of {len(their_hits)} onsets within {GRID_TOLERANCE_S * 1000:.0f} ms of ours")
    if ramp_to is None:
        sixteenth = rate * 60.0 / bpm / 4
        on_grid = [o for o in their_hits if abs(o - round(o / sixteenth) * sixteenth) <= GRID_TOLERANCE_S * rate]
        check(len(on_grid) >= ON_GRID_SHARE * len(their_hits),
              f"{name}: {len(on_grid)} of {len(their_hits)} onsets on the {bpm} BPM sixteenths")


def saved_state(session_dir):
    """The plug-in's state as Ardour saved it (decoded), and the session file's text."""
    path = os.path.join(session_dir, "tarvel_check.ardour")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    chunks = re.findall(r'type="vst3" unique-id="[0-9A-F]+".*?<chunk>([^<]*)</chunk>', text, re.S)
    check(len(chunks) == 1, f"the saved session holds one Tarvel state ({len(chunks)})")
    return path, text, chunks[0], base64.b64decode(chunks[0])


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    bundle, renderer = sys.argv[1], sys.argv[2]
    if not os.path.isdir(bundle):
        print(f"FAILED: no bundle at {bundle}")
        return 1
    if not os.access(renderer, os.X_OK):
        print(f"FAILED: no renderer at {renderer}")
        return 1
    if not (os.access(SCANNER, os.X_OK) and os.access(LUA_SESSION, os.X_OK)):
        skip("Ardour is not installed (scripts/setup installs it)")
    root = tempfile.mkdtemp(prefix="tarvel-ardour-")
    try:
        env, linked = make_home(root, bundle)
        listed = scanned_class(env, linked)
        for field, expected in EXPECTED_CLASS.items():
            check(listed.get(field) == expected, f"scanner {field} {listed.get(field)!r} is {expected!r}")

        session_dir = os.path.join(root, "session")
        out = os.path.join(root, "export")
        for phase in ("create", "as_made", "volume"):
            run_phase(env, phase, session_dir, out)

        rate, made = read_wav(os.path.join(out, "as_made.wav"))
        check(max(made) > 0.05, f"the drums sound (peak {max(made):.3f})")
        hits = onsets(rate, made)
        sixteenth = rate * 60.0 / BPM / 4
        on_grid = [o for o in hits if abs(o - round(o / sixteenth) * sixteenth) <= GRID_TOLERANCE_S * rate]
        check(len(hits) >= 8, f"{len(hits)} onsets in {SECONDS} s")
        check(len(on_grid) >= ON_GRID_SHARE * len(hits),
              f"{len(on_grid)} of {len(hits)} onsets within {GRID_TOLERANCE_S * 1000:.0f} ms of the {BPM} BPM sixteenths")

        _, quiet = read_wav(os.path.join(out, "volume_set.wav"))
        ratio = rms(quiet) / rms(made)
        expected = VOLUME / DEFAULT_VOLUME
        check(abs(ratio - expected) < 0.05 * expected,
              f"Volume {VOLUME} set through the host scales the level by {ratio:.3f} (expected {expected:.3f})")

        # Mark the saved state with what only the state carries: the chart's first chord.
        path, text, chunk, state = saved_state(session_dir)
        marker = re.search(rb'"chart":"([A-G])', state)
        check(marker is not None, "the saved state holds the chart")
        new_root = b"C" if marker.group(1) != b"C" else b"G"
        old_chart = b'"chart":"' + marker.group(1)
        marked = state.replace(old_chart, b'"chart":"' + new_root)  # same length: no size field moves
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(chunk, base64.b64encode(marked).decode("ascii")))

        run_phase(env, "reopen", session_dir, out)
        _, reopened = read_wav(os.path.join(out, "reopened.wav"))
        level = rms(reopened) / rms(quiet)
        check(abs(level - 1.0) < 0.05, f"the reopened session plays at the saved Volume (level {level:.3f} of it)")
        # Saved again after a second Volume: the state can only come from the plug-in itself.
        _, _, _, restored = saved_state(session_dir)
        check(b'"level":0.4' in restored, "the plug-in wrote its state anew (the second Volume is in it)")
        check(b'"chart":"' + new_root in restored and old_chart not in restored,
              "the reopened plug-in kept the state it was given (the marked chart)")

        for name, bpm, ramp_to in LISTENED:
            listen(env, renderer, bundle, root, name, bpm, ramp_to)
        return 0
    except CheckFailed:
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
