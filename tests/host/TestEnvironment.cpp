#include "ScratchHost.h"

// Every host test program runs on a scratch device of its own.
static ::testing::Environment* const kScratchDevice =
    ::testing::AddGlobalTestEnvironment(new host::testing::ScratchDeviceEnvironment);
