// Collision and position built-ins.
#pragma once

#include <cstdint>

#include "builtins/game/Function_Instance.h"
