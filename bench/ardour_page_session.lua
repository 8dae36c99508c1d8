-- An Ardour 7 session for bench/ardour_page_cpu.sh: one stereo audio track holding Tarnwell Reverb (VST3) on the
-- Dummy backend and, unless PARAMETER is "-", one automation lane of that plug-in parameter in Play mode moving it
-- in a zigzag (lowest at every even second, highest at every odd one) for an hour, so that the transport can roll
-- from the start for as long as a measurement lasts without a locate or a loop jump.
--   ardour7-lua ardour_page_session.lua FOLDER NAME PARAMETER|- [input]
-- With "input", the track monitors its input (the Dummy backend's generator) while the transport rolls: sound
-- through the plug-in.
-- Prints "LANE <control index> <points>" for an automated session. The plug-in must be scanned already
-- (ardour-vst3-scanner with the same XDG_CACHE_HOME).
local path, name, parameter, monitor = arg[1], arg[2], arg[3], arg[4]
assert(path and name and parameter, "usage: ardour7-lua ardour_page_session.lua FOLDER NAME PARAMETER|-")
local rate = 48000
local seconds = 3600

AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(path, name, rate)
assert(s, "could not create a session in " .. path)
local t = s:new_audio_track(2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order,
                            ARDOUR.TrackMode.Normal, true):front()
local p = ARDOUR.LuaAPI.new_plugin(s, "Tarnwell Reverb", ARDOUR.PluginType.VST3, "")
assert(not p:isnil(), "Tarnwell Reverb (VST3) is not found: was the bundle scanned with this XDG_CACHE_HOME?")
t:add_processor_by_index(p, 0, nil, true)
if monitor == "input" then
  t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  for c = 1, 2 do
    t:input():audio(c - 1):connect("system:capture_" .. c)
  end
end

if parameter ~= "-" then
  -- The lane is addressed by the control's index among the plug-in's control ports, its parameter by the
  -- port's number: both are found by the parameter's label so that a reordered parameter list still works.
  local plugin = p:to_insert():plugin(0)
  local control, port, n = nil, nil, 0
  for j = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(j) then
      if plugin:parameter_label(j) == parameter then control, port = n, j end
      n = n + 1
    end
  end
  assert(control, "the plug-in has no parameter named " .. parameter)
  local list, curve, descriptor = ARDOUR.LuaAPI.plugin_automation(p, control)
  assert(not list:isnil(), "no automation list for " .. parameter)
  for i = 0, seconds do
    curve:add(Temporal.timepos_t(i * rate), (i % 2 == 0) and descriptor.lower or descriptor.upper, false, false)
  end
  local ac = p:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, port), false)
  assert(not ac:isnil(), "no automation control for " .. parameter)
  ac:set_automation_state(ARDOUR.AutoState.Play)
  print("LANE " .. control .. " " .. curve:size())
end

s:save_state("", false, false, false, false, false)
close_session()
