#pragma once

// Python callables as the library's function objects, with a cheaper call
// than pybind11's generic std::function caster.
//
// ODE solvers and optimisers call their Python callables thousands of times,
// so the wrapper's own cost per call shows next to a small right-hand side.
// The generic caster pays, on every call, a full re-entrant GIL acquisition,
// a lookup of the Vector's type information by its C++ type name and a search
// of the registered instances for the argument's address. The wrapper below
// looks the type up once per wrapped callable, builds each argument as a new
// instance directly (see vector_class.hpp), reads float and Vector results
// without the generic casters, and takes the lock only when this thread does
// not hold it already.
//
// What Python sees is unchanged: the same signatures, None accepted on the
// converting pass as an empty function object, a fresh Vector holding a copy
// per call, exceptions of the callable propagating unchanged, and the same
// conversion errors for results (the conversions that can fail take
// pybind11's steps and report its errors). Two differences are deliberate.
// Where pybind11 clears an interrupt (KeyboardInterrupt, SystemExit) raised
// by a result's own conversion methods, it propagates here. And a returned Vector is moved
// from only when it is an unshared Vector that owns its value. pybind11 moves
// from any result whose reference count is one, which empties a Vector that
// merely refers into a record (`OptimResult.x`, an element of
// `ODESolution.y`) when a callable returns it.
//
// These specialisations must be seen by every source file that converts one
// of the four function types, so the prelude includes this header.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "python/core_module/vector_class.hpp"
#include "tavlex/core/vector.hpp"

namespace Tavlex::python::callables {

namespace pyd = pybind11::detail;

/// Rethrows the pending Python error when it is not an Exception
/// (KeyboardInterrupt, SystemExit, any other BaseException). pybind11's
/// conversions clear whatever the Python code they run raises and report a
/// cast error instead; an interrupt must not be turned into that, or Ctrl-C
/// during a long run would be lost.
inline void propagate_interrupt() {
    if (PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_Exception)) {
        throw py::error_already_set();
    }
}

/// A callable's result read as a number (see its caster below).
struct Number {
    double value;
};

}  // namespace Tavlex::python::callables

namespace pybind11::detail {

// pybind11's conversion of an object to double with conversions allowed
// (type_caster<double>), step for step, except that an interrupt raised by
// the object's own conversion methods propagates. Ordinary failures make
// load_type report pybind11's own cast error.
template <>
struct type_caster<Tavlex::python::callables::Number> {
    bool load(handle src, bool /*convert*/) {
        using Tavlex::python::callables::propagate_interrupt;
        // __float__, else __index__.
        double x = PyFloat_AsDouble(src.ptr());
        if (x == -1.0 && PyErr_Occurred() != nullptr) {
            propagate_interrupt();
            PyErr_Clear();
            if (PyNumber_Check(src.ptr()) == 0) return false;
            // Another chance for objects that claim to be numbers: float(x).
            const auto number = reinterpret_steal<object>(PyNumber_Float(src.ptr()));
            if (!number) {
                propagate_interrupt();
                PyErr_Clear();
                return false;
            }
            x = PyFloat_AsDouble(number.ptr());  // a float: nothing can fail
        }
        value.value = x;
        return true;
    }

    PYBIND11_TYPE_CASTER(Tavlex::python::callables::Number, const_name("float"));
};

}  // namespace pybind11::detail

namespace Tavlex::python::callables {

/// Runs `call` holding the interpreter lock. The library never releases the
/// lock, so the common case is only the check; from another thread the lock
/// is acquired as pybind11 would.
template <typename Call>
decltype(auto) holding_lock(Call&& call) {
    if (PyGILState_Check()) return std::forward<Call>(call)();
    py::gil_scoped_acquire lock;
    return std::forward<Call>(call)();
}

/// A reference to a Python object that takes the interpreter lock for the
/// reference count wherever it is copied or released, like pybind11's own
/// std::function wrapper: function objects can be copied and destroyed by
/// library code that does not know about the lock.
class LockedReference {
  public:
    LockedReference() noexcept = default;
    explicit LockedReference(py::object o) noexcept : o_(std::move(o)) {}
    LockedReference(LockedReference&&) noexcept = default;
    LockedReference(const LockedReference& other) {
        holding_lock([&] { o_ = other.o_; });
    }
    LockedReference& operator=(const LockedReference& other) {
        holding_lock([&] { o_ = other.o_; });
        return *this;
    }
    ~LockedReference() {
        holding_lock([&] { py::object release(std::move(o_)); });
    }

    PyObject* ptr() const { return o_.ptr(); }
    /// Refers to `o` instead; the lock must be held.
    void reset(py::object o) { o_ = std::move(o); }

  private:
    py::object o_;
};

/// Python objects for the arguments of one call; a Vector argument becomes a
/// new owning instance holding a copy (never an instance anything else can
/// reach).
///
/// Making and freeing that instance is a good part of a call's cost (a Python
/// object, the Vector and its storage, pybind11's registration of the
/// instance and its removal). So the instance of the previous call is kept
/// and, when nothing but this maker refers to it any more (one reference, no
/// weak reference, still exactly a Vector), it is given the new copy instead.
/// Python cannot tell such an instance from a new one: no object can reach
/// it. An instance that the callable kept, or took a weak reference to, is
/// let go of right after the call, so it lives exactly as long as before.
class ArgumentMaker {
  public:
    explicit ArgumentMaker(const VectorClass& vectors) : vectors_(vectors) {}

    PyObject* make(double x) const { return PyFloat_FromDouble(x); }
    PyObject* make(const Vector& v) {
        if (Vector* value = unreachable_spare()) {
            *value = v;  // same length: the storage is reused
            return py::reinterpret_borrow<py::object>(spare_.ptr()).release().ptr();
        }
        PyObject* made = vectors_.new_instance(v);
        if (made != nullptr) spare_.reset(py::reinterpret_borrow<py::object>(made));
        return made;
    }

    /// After a call: keeps the instance only if nothing else can reach it.
    void let_go_if_reachable() {
        if (spare_.ptr() != nullptr && unreachable_spare() == nullptr) spare_.reset(py::object());
    }

  private:
    // The previous call's instance when only spare_ refers to it, else null.
    Vector* unreachable_spare() const {
        PyObject* spare = spare_.ptr();
        if (spare == nullptr || Py_REFCNT(spare) != 1 || Py_TYPE(spare) != vectors_.type()) {
            return nullptr;
        }
        auto* inst = reinterpret_cast<pyd::instance*>(spare);
        if (inst->weakrefs != nullptr) return nullptr;
        const pyd::value_and_holder v_h = inst->get_value_and_holder();
        if (!v_h.instance_registered() || !v_h.holder_constructed()) return nullptr;
        return static_cast<Vector*>(v_h.value_ptr());
    }

    VectorClass vectors_;
    LockedReference spare_;
};

/// The C++ value of a callable's result, converted as pybind11 converts it:
/// a number for double, a Vector instance (its value) for Vector.
class ResultReader {
  public:
    explicit ResultReader(const VectorClass& vectors) : vector_type_(vectors.type()) {}

    double read(py::object result, double*) const {
        // A float or subclass (numpy.float64) is read as pybind11 reads it.
        if (PyFloat_Check(result.ptr())) return PyFloat_AS_DOUBLE(result.ptr());
        return pyd::cast_op<Number>(pyd::load_type<Number>(result)).value;
    }

    Vector read(py::object result, Vector*) const {
        if (Py_TYPE(result.ptr()) == vector_type_) {
            auto* inst = reinterpret_cast<pyd::instance*>(result.ptr());
            const pyd::value_and_holder v_h = inst->get_value_and_holder();
            // A registered instance holds a constructed value, its own or one
            // it refers to.
            if (v_h.instance_registered()) {
                auto& value = *static_cast<Vector*>(v_h.value_ptr());
                // Nothing else can see an unshared instance that owns its
                // value, so its storage can be taken over instead of copied.
                if (inst->owned && Py_REFCNT(result.ptr()) == 1) return std::move(value);
                return value;
            }
        }
        // Subclasses, other types, None and instances never initialised: as
        // pybind11 converts them, copied, with its own errors ("Unable to cast
        // Python instance of type ..." for another type; reference_cast_error
        // for None).
        if (!result.is_none() && !PyObject_TypeCheck(result.ptr(), vector_type_)) {
            look_for_conduit(result.ptr());
        }
        pyd::make_caster<Vector> caster;
        pyd::load_type(caster, result);
        return pyd::cast_op<const Vector&>(caster);
    }

  private:
    // For an object of a type it does not know, pybind11 looks up this
    // attribute (its cross-module conduit) and clears whatever the lookup
    // raises. Looking first lets an interrupt raised by the object's
    // __getattr__ propagate; pybind11 then repeats the lookup.
    static void look_for_conduit(PyObject* object) {
        PyObject* attribute = nullptr;
        if (PyObject_GetOptionalAttrString(object, "_pybind11_conduit_v1_", &attribute) < 0) {
            propagate_interrupt();
            PyErr_Clear();
        }
        Py_XDECREF(attribute);
    }

    PyTypeObject* vector_type_;
};

/// The function object stored in the std::function: calls the callable with
/// new Python objects for the arguments and converts its result.
template <typename Return, typename... Args>
class PythonCallable {
  public:
    PythonCallable(py::object f, const VectorClass& vectors)
        : f_(std::move(f)), arguments_(vectors), results_(vectors) {}

    Return operator()(Args... args) const {
        return holding_lock([&]() -> Return { return call(args...); });
    }

  private:
    Return call(Args... args) const {
        constexpr std::size_t n = sizeof...(Args);
        py::object result;
        {
            // Made in order; a copy that throws releases those made before it.
            std::array<py::object, n> made{
                py::reinterpret_steal<py::object>(arguments_.make(args))...};
            // Slot 0 stays free for the callee (PY_VECTORCALL_ARGUMENTS_OFFSET).
            PyObject* argv[n + 1] = {nullptr};
            for (std::size_t i = 0; i < n; ++i) {
                if (!made[i]) throw py::cast_error_unable_to_convert_call_arg(std::to_string(i));
                argv[i + 1] = made[i].ptr();
            }
            result = py::reinterpret_steal<py::object>(PyObject_Vectorcall(
                f_.ptr(), argv + 1, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
            // The arguments are released before the result is read, as in
            // pybind11: a callable that returns its own argument hands back an
            // unshared object.
        }
        arguments_.let_go_if_reachable();
        if (!result) throw py::error_already_set();
        return results_.read(std::move(result), static_cast<Return*>(nullptr));
    }

    LockedReference f_;
    // Mutable: it keeps the previous call's argument for reuse.
    mutable ArgumentMaker arguments_;
    ResultReader results_;
};

/// Caster for std::function<Return(Args...)>: accepts what pybind11's accepts
/// and reports the same signature.
template <typename Return, typename... Args>
struct callable_caster {
    using type = std::function<Return(Args...)>;

    bool load(py::handle src, bool convert) {
        // pybind11's caster also unwraps a stateless C++ function bound by
        // pybind11 with exactly this signature; this module binds none, so
        // every callable is called through Python.
        // None only on the converting pass, where it gives an empty function
        // object: a call of it then throws std::bad_function_call.
        if (src.is_none()) return convert;
        if (!PyCallable_Check(src.ptr())) return false;
        // Looked up once here rather than on every call.
        value =
            PythonCallable<Return, Args...>(py::reinterpret_borrow<py::object>(src), VectorClass());
        return true;
    }

    template <typename Func>
    static py::handle cast(Func&& f, py::return_value_policy policy, py::handle) {
        if (!f) return py::none().release();
        return py::cpp_function(std::forward<Func>(f), policy).release();
    }

    PYBIND11_TYPE_CASTER(type, pyd::const_name("collections.abc.Callable[[") +
                                   pyd::concat(pyd::arg_descr(pyd::make_caster<Args>::name)...) +
                                   pyd::const_name("], ") +
                                   pyd::return_descr(pyd::make_caster<Return>::name) +
                                   pyd::const_name("]"));
};

}  // namespace Tavlex::python::callables

namespace pybind11::detail {

// The four function types that cross the boundary.
template <>
struct type_caster<std::function<double(double)>>
    : Tavlex::python::callables::callable_caster<double, double> {};
template <>
struct type_caster<std::function<double(const Tavlex::Vector&)>>
    : Tavlex::python::callables::callable_caster<double, const Tavlex::Vector&> {};
template <>
struct type_caster<std::function<Tavlex::Vector(const Tavlex::Vector&)>>
    : Tavlex::python::callables::callable_caster<Tavlex::Vector, const Tavlex::Vector&> {};
template <>
struct type_caster<std::function<Tavlex::Vector(double, const Tavlex::Vector&)>>
    : Tavlex::python::callables::callable_caster<Tavlex::Vector, double, const Tavlex::Vector&> {};

}  // namespace pybind11::detail
