#pragma once
// The menu screens (the stage menu is in stage_menu.h).
#include "app/scene_manager.h"
#include "menus/level_menu.h"
#include "menus/world_map.h"
