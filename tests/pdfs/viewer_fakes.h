// Stand-ins for the documents folder and the file opener, shared with the other platform fakes.
#pragma once

#include "support/platform_fakes.h"
