-- ardour7-lua reopen.lua SESSION_DIR NAME
-- Opens the saved session and prints the track's regions, the plug-in's controls and the label
-- of the preset it last loaded.
local dir, name = arg[1], arg[2]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Silence")
backend:set_sample_rate(44100)
assert(AudioEngine:start(false) == 0, "the engine did not start")

local session = load_session(dir, name)
assert(session, "the session did not load")
local track = session:route_by_name("Guitar"):to_track()
print(string.format("regions %d", track:playlist():n_regions()))
local processor = track:nth_plugin(0)
assert(not processor:isnil(), "no plug-in on the track")
local plugin = processor:to_insert():plugin(0)
for i = 0, 7 do
  print(string.format("control %d %g", i, ARDOUR.LuaAPI.get_processor_param(processor, i)))
end
print("preset " .. plugin:last_preset().label)
close_session()
