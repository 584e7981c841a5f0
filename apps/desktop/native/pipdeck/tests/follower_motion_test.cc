#include "apps/desktop/native/pipdeck/tests/host_fixture.h"
