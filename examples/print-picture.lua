-- Prints a picture with the printer plugin:
--   kestovar print-picture.lua [IMAGE] [DEVICE] [UNIT]
-- IMAGE defaults to sample.png beside this script, DEVICE to spool.device,
-- UNIT to 0.
if arg[1] == "--help" or arg[1] == "-h" then
  io.write([[
usage: kestovar print-picture.lua [IMAGE] [DEVICE] [UNIT]
Prints the picture in IMAGE (PNG, JPEG, GIF, BMP, TGA, TIFF, WebP, HEIF or
AVIF) on one page, one point a pixel, to the exec device DEVICE with unit
UNIT, as a job named after IMAGE's file.
  IMAGE   default: sample.png beside this script
  DEVICE  spool.device (default): a PDF file in $KESTOVAR_SPOOL/unitUNIT/
          (default ./spool); printer.device: a job on a CUPS print server's
          queue or an IPP printer (see kestovar --help); discard.device
  UNIT    a whole number, default 0
Ends with 0 when printed, 1 when the device did not print, 2 when the
arguments or the picture cannot be printed.
]])
  os.exit(0)
end
local here = arg[0]:match("^(.*/)") or ""
local image = arg[1] or (here .. "sample.png")
local device = arg[2] or "spool.device"
local function refuse(...)
  io.stderr:write("print-picture: ", string.format(...), "\n")
  os.exit(2)
end

-- What can be known before printing is checked here, so that a print that
-- cannot succeed says why; what only the device knows comes back from Print.
local unit = math.tointeger(tonumber(arg[3] or "0"))
if not unit then refuse("the unit must be a whole number, not %s", arg[3]) end
if unit < -2147483648 or unit > 2147483647 then refuse("the unit %d is not a 32-bit number", unit) end
if device == "" then refuse("no device named") end

local loaded, pixels, width, height = pcall(picture.Load, image)
if not loaded then refuse("%s", pixels) end
if width > 32767 or height > 32767 then
  refuse("%s is %dx%d pixels, and a side over 32767 pixels cannot be printed (cairo's limit)",
    image, width, height)
end
if width < 1 or height < 1 then
  refuse("%s is %dx%d pixels; a page takes at least 1 on a side", image, width, height)
end
if #pixels < width * height * 4 then
  refuse("%s gave %d bytes for %dx%d pixels", image, #pixels, width, height)
end

-- The job carries the picture's file name, as lp names a job after its file.
job.Name(image:match("[^/]*$"))
local printed, problem = printer.Print(pixels, width, height, device, unit)
if printed == 1 then
  print(string.format("printed %s (%dx%d) to %s unit %d", image, width, height, device, unit))
else
  io.stderr:write("not printed: ", tostring(problem), "\n")
  os.exit(1)
end
