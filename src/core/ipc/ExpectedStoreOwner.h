#pragma once

namespace vorn::ipc {

// The environment variable through which the daemon tells an engine it starts for a registered
// store the uid that registered the store (in decimal). The engine then runs only on a store
// file of that owner and finds its script by UUID alone. It only ever narrows what an engine
// does, so an engine started by anyone else may be given it too.
inline constexpr const char* kExpectedStoreOwnerVariable = "VORN_EXPECTED_STORE_OWNER";

} // namespace vorn::ipc
