-- fibvar.lua at 30 (the call goal is timed on it).
local function fib(n0) local n; n = n0; if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
return function() return fib(30) end
