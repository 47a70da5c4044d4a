#include "menus/screens.h"
