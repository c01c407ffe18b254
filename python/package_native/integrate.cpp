#include "python/shared/pybind.hpp"

#include <memory>
#include <utility>

#include "python/package_native/callbacks.hpp"
#include "python/package_native/package_registration.hpp"
#include "python/shared/numpy_exchange.hpp"
#include "tavlex/ode/ode.hpp"

namespace Tavlex::native {

namespace {

using python::DoubleArray;

// A solver's record as arrays: (t of shape (points,), y of shape (points, n),
// the number of evaluations of fun).
py::tuple as_arrays(const ode::Odesoln& solution, const Callback& fun) {
    return py::make_tuple(python::doubles_to_array(solution.t), python::states_to_array(solution.y),
                          fun.calls());
}

py::tuple rk45(py::object fun, double t0, double t_end, DoubleArray y0, py::tuple args,
               const ode::RK45Option& options) {
    auto callback = std::make_shared<Callback>(std::move(fun), std::move(args), "fun(t, y)");
    const ode::Odesoln solution = ode::rk45(right_hand_side(callback), t0, t_end,
                                            python::vector_from_array(std::move(y0)), options);
    return as_arrays(solution, *callback);
}

template <ode::Odesoln (*method)(ode::RhsFunction, double, double, Vector, double)>
py::tuple fixed_step(py::object fun, double t0, double t_end, DoubleArray y0, py::tuple args,
                     double dt) {
    auto callback = std::make_shared<Callback>(std::move(fun), std::move(args), "fun(t, y)");
    const ode::Odesoln solution =
        method(right_hand_side(callback), t0, t_end, python::vector_from_array(std::move(y0)), dt);
    return as_arrays(solution, *callback);
}

}  // namespace

void register_integrate(py::module_& m) {
    m.def("rk45",
          [](py::object fun, double t0, double t_end, DoubleArray y0, py::tuple args, double rtol,
             double atol, double dt_init, double dt_min, double dt_max, std::size_t max_steps) {
              return rk45(std::move(fun), t0, t_end, std::move(y0), std::move(args),
                          ode::RK45Option{rtol, atol, dt_init, dt_min, dt_max, max_steps});
          });
    m.def("rk4", &fixed_step<&ode::rk4>);
    m.def("euler", &fixed_step<&ode::euler>);
}

}  // namespace Tavlex::native
