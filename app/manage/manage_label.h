// The label helper lives in the kit (the kit's label dialog uses it too); this name stays for the
// screens that include it from here.
#pragma once

#include "components/manage_label.h"
