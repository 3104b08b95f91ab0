#pragma once

namespace HVX {

// Deleter that hands the pointer to a C library's own release call.
template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* p) const noexcept
    {
        Release(p);
    }
};

}  // namespace HVX
