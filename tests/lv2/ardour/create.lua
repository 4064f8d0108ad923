-- ardour7-lua create.lua SESSION_DIR NAME PLUGIN_URI PRESET CONTROL VALUE
-- A new session on the dummy backend with one stereo track holding the plug-in; the preset is
-- loaded, then one control (numbered from 0 among the plug-in's controls) is set, and the session
-- is saved. Prints each control's range as Ardour reads it, and what the controls hold.
local dir, name, uri, presetLabel = arg[1], arg[2], arg[3], arg[4]
local control, value = tonumber(arg[5]), tonumber(arg[6])

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Silence")
backend:set_sample_rate(44100)
assert(AudioEngine:start(false) == 0, "the engine did not start")

local session = create_session(dir, name, 44100)
assert(session, "no session")
local track = session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local processor = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "")
assert(not processor:isnil(), "no plug-in " .. uri)
assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "the plug-in was not added")
local plugin = processor:to_insert():plugin(0)

local n = 0
for port = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_control(port) and plugin:parameter_is_input(port) then
    local _, t = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
    local d = t[2]
    local points = {}
    for label, v in pairs(ARDOUR.LuaAPI.desc_scale_points(d)) do
      points[#points + 1] = { label = label, value = v }
    end
    table.sort(points, function(a, b) return a.value < b.value end)
    for k, p in ipairs(points) do points[k] = string.format("%g=%s", p.value, p.label) end
    print(string.format("range %d %s %g %g %g toggled=%s enumeration=%s points=%s", n,
                        plugin:parameter_label(port), d.lower, d.upper, d.normal,
                        tostring(d.toggled), tostring(d.enumeration), table.concat(points, "|")))
    n = n + 1
  end
end

local preset = plugin:preset_by_label(presetLabel)
assert(preset, "no preset " .. presetLabel)
assert(plugin:load_preset(preset), "the preset did not load")
ARDOUR.LuaAPI.set_processor_param(processor, control, value)
for i = 0, n - 1 do
  print(string.format("control %d %g", i, ARDOUR.LuaAPI.get_processor_param(processor, i)))
end
assert(session:save_state("", false, false, false, false, false) == 0, "not saved")
close_session()
