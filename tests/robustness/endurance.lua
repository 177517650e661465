-- A long session: prints TOTAL pictures of varied sizes and content through
-- this one process, SPOOLED of them to spool.device unit 0 and the rest to
-- discard.device, and says how much memory it holds after print 100 and
-- after the last one:
--   kestovar endurance.lua TOTAL SPOOLED
-- Ends with an error at the first print that does not return 1.
local total = math.tointeger(tonumber(arg[1]))
local spooled = math.tointeger(tonumber(arg[2]))
assert(total and spooled and total >= 100 and spooled <= total, "usage: endurance.lua TOTAL SPOOLED")

local function resident_kb()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmRSS:%s+(%d+)%s+kB")
    if kb then return math.tointeger(kb) end
  end
  error("no VmRSS in /proc/self/status")
end

-- Premultiplied pixels: each colour at most the alpha.
local function pixel(a, r, g, b)
  return string.char(a, r * a // 255, g * a // 255, b * a // 255)
end

-- Sides from 1 to 200 pixels. Each row is a strip shifted by one more pixel,
-- in colours that change from print to print.
local function picture(n)
  local width = 1 + (n * 37) % 200
  local height = 1 + (n * 91) % 200
  local strip = {}
  for x = 0, 2 * width - 1 do
    strip[#strip + 1] = pixel((x * 7 + n) % 256, (x + n) % 256, (n * 3) % 256, (x * x) % 256)
  end
  strip = table.concat(strip)
  local rows = {}
  for y = 0, height - 1 do
    local shift = y % width
    rows[#rows + 1] = strip:sub(4 * shift + 1, 4 * (shift + width))
  end
  return table.concat(rows), width, height
end

-- Spooled prints spread over the whole run.
local function goes_to_spool(n)
  return (n * spooled) // total ~= ((n - 1) * spooled) // total
end

local counts = {["spool.device"] = 0, ["discard.device"] = 0}
for n = 1, total do
  local pixels, width, height = picture(n)
  local device = goes_to_spool(n) and "spool.device" or "discard.device"
  local printed, problem = printer.Print(pixels, width, height, device, 0)
  if printed ~= 1 then
    error(string.format("print %d (%dx%d to %s) gave %s, %s", n, width, height, device,
                        tostring(printed), tostring(problem)))
  end
  counts[device] = counts[device] + 1
  if n == 100 or n == total then
    collectgarbage("collect")
    print(string.format("after %d prints: resident %d kB, Lua heap %.0f kB", n, resident_kb(),
                        collectgarbage("count")))
  end
end
print(string.format("spooled %d, discarded %d", counts["spool.device"], counts["discard.device"]))
