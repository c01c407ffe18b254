#pragma once

// Casters that refuse a Python instance whose C++ value was never built.
//
// `Vector.__new__(Vector)` makes an instance without running `__init__`.
// pybind11's default caster would then hand the routine freshly allocated,
// unconstructed storage (it allocates lazily), and any method would read
// garbage or crash. These casters make such an instance match no overload,
// so the call raises TypeError like any other unusable argument.

#include <pybind11/pybind11.h>

#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/linalg/lu.hpp"
#include "tavlex/ode/rk45.hpp"
#include "tavlex/ode/solution.hpp"
#include "tavlex/optim/records.hpp"

namespace pybind11::detail {

template <typename T>
struct initialized_only_caster : type_caster_base<T> {
    bool load(handle src, bool convert) {
        if (!constructed(src)) return false;
        return type_caster_base<T>::load(src, convert);
    }

  private:
    // True for anything but an instance of T (or a subclass) that has no
    // value yet. (Instances that refer into a record own no holder but do
    // point at their value, so the value pointer is what tells.)
    static bool constructed(handle src) {
        // The registration is looked up once it exists (types are registered
        // once per process, the module supporting no sub-interpreters).
        static const type_info* info = nullptr;
        if (info == nullptr) info = get_type_info(typeid(T));
        if (info == nullptr || !PyObject_TypeCheck(src.ptr(), info->type)) return true;
        auto* inst = reinterpret_cast<instance*>(src.ptr());
        return inst->get_value_and_holder(info, false).value_ptr() != nullptr;
    }
};

#define TAVLEX_INITIALIZED_ONLY(T) \
    template <>                    \
    struct type_caster<T> : initialized_only_caster<T> {}

TAVLEX_INITIALIZED_ONLY(Tavlex::Matrix);
TAVLEX_INITIALIZED_ONLY(Tavlex::Vector);
TAVLEX_INITIALIZED_ONLY(Tavlex::linalg::LUResult);
TAVLEX_INITIALIZED_ONLY(Tavlex::ode::Odesoln);
TAVLEX_INITIALIZED_ONLY(Tavlex::ode::RK45Option);
TAVLEX_INITIALIZED_ONLY(Tavlex::optim::OptimResult);
TAVLEX_INITIALIZED_ONLY(Tavlex::optim::GDOption);
TAVLEX_INITIALIZED_ONLY(Tavlex::optim::AdamOptim);
TAVLEX_INITIALIZED_ONLY(Tavlex::optim::NewtonOptim);
TAVLEX_INITIALIZED_ONLY(Tavlex::optim::BFGSOptions);

#undef TAVLEX_INITIALIZED_ONLY

}  // namespace pybind11::detail
