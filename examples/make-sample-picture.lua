-- Makes the sample picture: kestovar make-sample-picture.lua [OUTPUT]
-- (default: sample.png beside this script). 160x120 pixels: a rainbow from
-- left to right, darker towards the bottom; opaque at the top, fading out
-- towards the bottom edge, with a fully transparent hole at the upper left.
local width, height = 160, 120
local here = arg[0]:match("^(.*/)") or ""
local output = arg[1] or (here .. "sample.png")

-- Hue in [0, 1), full saturation, value in [0, 1] to red, green, blue in [0, 1].
local function rainbow(hue, value)
  local sector = hue * 6
  local i = math.floor(sector)
  local f = sector - i
  local rising, falling = value * f, value * (1 - f)
  local colours = {
    {value, rising, 0}, {falling, value, 0}, {0, value, rising},
    {0, falling, value}, {rising, 0, value}, {value, 0, falling},
  }
  return table.unpack(colours[i % 6 + 1])
end

local function alpha_at(x, y)
  local dx, dy = x - 40, y - 40
  if dx * dx + dy * dy < 22 * 22 then return 0 end
  if y < 60 then return 255 end
  return math.floor(255 * (119 - y) / 59 + 0.5)
end

local rows = {}
for y = 0, height - 1 do
  local row = {}
  for x = 0, width - 1 do
    local r, g, b = rainbow(x / width, 1 - 0.5 * y / (height - 1))
    local a = alpha_at(x, y)
    -- Premultiplied: each colour scaled by alpha.
    local function channel(c) return math.floor(c * a + 0.5) end
    row[#row + 1] = string.char(a, channel(r), channel(g), channel(b))
  end
  rows[#rows + 1] = table.concat(row)
end

picture.Save(output, table.concat(rows), width, height)
print(string.format("wrote %s (%dx%d)", output, width, height))
