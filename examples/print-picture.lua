-- Prints a picture with the printer plugin:
--   kestovar print-picture.lua [IMAGE] [DEVICE] [UNIT]
-- IMAGE defaults to sample.png beside this script, DEVICE to spool.device,
-- UNIT to 0.
local here = arg[0]:match("^(.*/)") or ""
local image = arg[1] or (here .. "sample.png")
local device = arg[2] or "spool.device"
local unit = math.tointeger(tonumber(arg[3] or "0"))
if not unit then
  io.stderr:write("print-picture: the unit must be a whole number, not ", arg[3], "\n")
  os.exit(2)
end

local pixels, width, height = picture.Load(image)
if width > 32767 or height > 32767 then
  io.stderr:write(string.format("not printed: %s is %dx%d pixels, and a side over 32767 pixels " ..
    "cannot be printed (cairo's limit)\n", image, width, height))
  os.exit(1)
end
local printed, problem = printer.Print(pixels, width, height, device, unit)
if printed == 1 then
  print(string.format("printed %s (%dx%d) to %s unit %d", image, width, height, device, unit))
else
  io.stderr:write("not printed: ", tostring(problem), "\n")
  os.exit(1)
end
