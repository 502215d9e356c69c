// The one place the frontend includes SDL from, so every file sees the same headers.
#pragma once

#include <SDL.h>
