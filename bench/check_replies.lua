-- Counts replies that are not a 200 with one JSON object as body (the
-- programs read only such replies); printed by wrk at the end as "bad N".
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  bad = 0
end

function response(status, headers, body)
  if status ~= 200 or not string.match(body, "^%s*{.*}%s*$") then
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("bad")
  end
  io.write(string.format("bad %d\n", total))
end
