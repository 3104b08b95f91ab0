#pragma once
// One owner for every OS handle that is not a COM interface: a unique_ptr whose
// deleter type knows the release call, so cleanup is never forgotten on an
// early return. Copy is deleted, move allowed; a null handle is not released.

#include <memory>
#include <type_traits>

namespace HVX {
namespace Compat {

// `Release` is a function object type: void operator()(Handle) const noexcept.
template <typename Handle, typename Release>
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<Handle>, Release>;

}  // namespace Compat
}  // namespace HVX
