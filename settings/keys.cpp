#include "settings/keys.hpp"
