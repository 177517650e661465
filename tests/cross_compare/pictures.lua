-- Prints the same pictures on any machine, made here so that no image file
-- is read: kestovar pictures.lua. Each goes to spool.device unit 0.
local function make(width, height, pixel)
  local rows = {}
  for y = 0, height - 1 do
    local row = {}
    for x = 0, width - 1 do row[x + 1] = string.char(pixel(x, y)) end
    rows[y + 1] = table.concat(row)
  end
  return table.concat(rows)
end

-- A fixed sequence of noise, the same on every machine.
local seed = 12345
local function noise()
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed % 17 - 8
end
local function clamp(v) return math.max(0, math.min(255, v)) end

local pictures = {
  {"one pixel", 1, 1, function() return 255, 200, 100, 50 end},
  {"opaque ramps", 64, 48, function(x, y) return 255, x * 4, y * 5, (x + y) * 2 end},
  {"alpha ramps, premultiplied", 96, 64, function(x, y)
    local a = math.floor(255 * y / 63)
    local function pm(c) return math.floor(c * a / 255) end
    return a, pm(x * 2), pm(255 - x * 2), pm(128)
  end},
  {"busy photo-like", 600, 400, function(x, y)
    local a = clamp(math.floor(255 - y * 200 / 399) + noise())
    local function pm(c) return math.floor(clamp(c + noise()) * a / 255) end
    return a, pm(x * 255 // 599), pm(y * 255 // 399), pm((x + y) % 256)
  end},
}
for _, p in ipairs(pictures) do
  local name, width, height, pixel = table.unpack(p)
  local printed, problem = printer.Print(make(width, height, pixel), width, height, "spool.device", 0)
  print(name, printed, problem)
end
