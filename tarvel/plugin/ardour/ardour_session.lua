-- Run by Ardour's headless Lua session tool for ardour_host_check.py, one phase per run, chosen by
-- TARVEL_PHASE: "create" (a new session at TARVEL_BPM with Tarvel on a MIDI track, saved), "as_made"
-- (load and export), "volume" (load, set Volume to TARVEL_VOLUME through the host, export, save) or
-- "reopen" (load, export, set Volume to TARVEL_SECOND_VOLUME, save again). Exports cover TARVEL_SECONDS from the session start into
-- TARVEL_OUT, each beside the tempo the session's map gives every 1024-frame block ("<take>.tempos").
-- With TARVEL_RAMP_TO, the created session's tempo ramps from TARVEL_BPM to it over TARVEL_RAMP_BEATS
-- and stays there. Each finished step prints one "step: ..." line; a failed step raises, so the tool
-- exits non-zero.

local dir = os.getenv("TARVEL_SESSION_DIR")
local name = "tarvel_check"
local out = os.getenv("TARVEL_OUT")
local phase = os.getenv("TARVEL_PHASE")
local seconds = tonumber(os.getenv("TARVEL_SECONDS"))
local bpm = tonumber(os.getenv("TARVEL_BPM"))
local volume = tonumber(os.getenv("TARVEL_VOLUME"))
local second_volume = tonumber(os.getenv("TARVEL_SECOND_VOLUME"))
local ramp_to = tonumber(os.getenv("TARVEL_RAMP_TO") or "")
local ramp_beats = tonumber(os.getenv("TARVEL_RAMP_BEATS") or "")
local rate = 48000
local tempo_block = 1024
-- Ardour's own "WAV @ session-rate" export preset (16-bit PCM).
local wav_preset = "75969a1c-3133-4694-864b-a1fa50e43348"

local function step(text) print("step: " .. text) end

local function tarvel_plugin()
    for route in Session:get_routes():iter() do
        local i = 0
        while true do
            local proc = route:nth_plugin(i)
            if proc:isnil() then break end
            if proc:display_name() == "Tarvel" then return proc end
            i = i + 1
        end
    end
    error("no Tarvel plug-in in the session")
end

local function export(take)
    local job = Session:simple_export()
    job:set_name(take)
    job:set_folder(out)
    job:set_range(0, rate * seconds)
    assert(job:set_preset(wav_preset), "export preset missing")
    assert(job:check_outputs(), "export has no outputs")
    assert(job:run_export(), "export of " .. take .. " failed")
    local map = Temporal.TempoMap.read()
    local tempos = assert(io.open(out .. "/" .. take .. ".tempos", "w"))
    tempos:write(tempo_block, "\n")
    for frame = 0, rate * seconds - 1, tempo_block do
        tempos:write(string.format("%.12g\n", map:quarters_per_minute_at(Temporal.timepos_t(frame))))
    end
    tempos:close()
    step("exported " .. take)
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "the dummy audio backend is not available")

local function set_volume(value)
    assert(ARDOUR.LuaAPI.set_processor_param(tarvel_plugin(), 0, value), "Volume could not be set")
    step("Volume " .. value)
end

local function save()
    Session:save_state("", false, false, false, false, false)
    step("saved")
end

-- Ardour connects a new track's outputs to the master bus on a thread of its own, and under load a
-- session saved or exported before that happens has a track no one hears.
local function wait_for_drums_output()
    local drums = Session:route_by_name("Drums")
    assert(not drums:isnil(), "no Drums track in the session")
    for _ = 1, 1000 do
        local out = drums:output()
        if out:audio(0):connected() and out:audio(1):connected() then return end
        ARDOUR.LuaAPI.usleep(10000)
    end
    error("the Drums track's outputs were never connected")
end

local function load()
    assert(load_session(dir, name), "could not load the saved session")
    tarvel_plugin()
    wait_for_drums_output()
    step("loaded")
end

if phase == "create" then
    assert(create_session(dir, name, rate), "could not create the session")
    local map = Temporal.TempoMap.fetch_writable()
    if ramp_to then
        -- A tempo whose end differs ramps to the next point, which must be there first (the check
        -- reads the ramp back from the tempos written beside the export).
        map:set_tempo(Temporal.Tempo(ramp_to, ramp_to, 4), Temporal.timepos_t.from_ticks(Temporal.ticks_per_beat * ramp_beats))
        map:set_tempo(Temporal.Tempo(bpm, ramp_to, 4), Temporal.timepos_t(0))
    else
        map:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
    end
    Temporal.TempoMap.update(map)
    step("tempo " .. bpm)
    local info = ARDOUR.LuaAPI.new_plugin_info("Tarvel", ARDOUR.PluginType.VST3)
    assert(not info:isnil(), "Ardour does not list Tarvel")
    local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
        ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Drums",
        ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    assert(tracks:size() == 1, "no MIDI track made")
    tarvel_plugin()
    wait_for_drums_output()
    step("MIDI track with Tarvel")
    save()
elseif phase == "as_made" then
    load()
    export("as_made")
elseif phase == "volume" then
    load()
    set_volume(volume)
    export("volume_set")
    save()
elseif phase == "reopen" then
    load()
    export("reopened")
    set_volume(second_volume)
    save()
else
    error("unknown phase " .. tostring(phase))
end
close_session()
