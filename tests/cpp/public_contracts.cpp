// Checks promises of the public C++ interface that Python cannot reach:
//
// - a moved-from Matrix is 0 x 0 and a moved-from Vector has length 0, after
//   move construction and move assignment alike, so every later element
//   access throws the usual std::out_of_range (never reads freed storage);
//   the moved-to object holds the values, and a moved-from object can be
//   assigned again;
// - ode::reached_end tells a record that reaches t_end (its last time not
//   below t_end - 1e-12) from one rk45 cut short by its attempt budget.
//
// The argument names the group to check: `moves` or `reached_end`.
// Exit status: 0 all hold, 1 a failure (described on stderr), 2 no group.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tavlex/core/matrix.hpp"
#include "tavlex/core/vector.hpp"
#include "tavlex/ode/rk45.hpp"
#include "tavlex/ode/solution.hpp"

namespace {

using Tavlex::Matrix;
using Tavlex::Vector;

int failures = 0;

void expect(bool holds, const std::string& what) {
    if (!holds) {
        ++failures;
        std::fprintf(stderr, "failed: %s\n", what.c_str());
    }
}

// The message of the std::out_of_range that `access` throws, or a note that
// it threw nothing.
std::string out_of_range_message(const std::function<void()>& access) {
    try {
        access();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "(no exception)";
}

// 3 x 3 holding 0, 1, ..., 8 row by row.
Matrix counting_matrix() {
    std::vector<double> values(9);
    for (std::size_t p = 0; p < values.size(); ++p) values[p] = static_cast<double>(p);
    return Matrix(3, 3, values);
}

bool holds_counting_values(const Matrix& m) {
    if (m.rows() != 3 || m.cols() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            if (m(i, j) != static_cast<double>(i * 3 + j)) return false;
        }
    }
    return true;
}

void expect_empty_matrix(Matrix& m, const std::string& how) {
    expect(m.rows() == 0 && m.cols() == 0, how + ": moved-from matrix is 0 x 0");
    expect(m.sum() == 0.0, how + ": moved-from matrix sums to 0");
    expect(out_of_range_message([&] { m(2, 2) = 1.0; }) == "Index (2,2) out of range for 0x0",
           how + ": writing (2, 2) of the moved-from matrix throws");
    const Matrix& read = m;
    expect(out_of_range_message([&] { (void)read(0, 0); }) == "Index (0,0) out of range for 0x0",
           how + ": reading (0, 0) of the moved-from matrix throws");
    expect(out_of_range_message([&] { (void)m.row(0); }) == "row index out of range",
           how + ": row 0 of the moved-from matrix throws");
}

void check_matrix_moves() {
    Matrix a = counting_matrix();
    Matrix b(std::move(a));
    expect(holds_counting_values(b), "move construction: the new matrix holds the values");
    expect_empty_matrix(a, "move construction");

    Matrix c(2, 2, 1.0);
    c = std::move(b);
    expect(holds_counting_values(c), "move assignment: the target holds the values");
    expect_empty_matrix(b, "move assignment");

    // A moved-from matrix is an ordinary empty one: it can take a value again.
    a = Matrix(1, 2, 5.0);
    expect(a.rows() == 1 && a.cols() == 2 && a(0, 1) == 5.0, "assigning a moved-from matrix");

    // Moving a matrix onto itself keeps it (through a reference, as a
    // container's algorithm would do it).
    Matrix& alias = c;
    c = std::move(alias);
    expect(holds_counting_values(c), "self-move assignment keeps the matrix");
}

void expect_empty_vector(Vector& v, const std::string& how) {
    expect(v.size() == 0 && v.data().empty(), how + ": moved-from vector has length 0");
    expect(out_of_range_message([&] { v[0] = 1.0; }) == "vector index 0is out of range",
           how + ": writing element 0 of the moved-from vector throws");
    const Vector& read = v;
    expect(out_of_range_message([&] { (void)read[2]; }) == "vector index 2is out of range",
           how + ": reading element 2 of the moved-from vector throws");
}

void check_vector_moves() {
    Vector a(std::vector<double>{1.0, 2.0, 3.0});
    Vector b(std::move(a));
    expect(b.size() == 3 && b[2] == 3.0, "move construction: the new vector holds the values");
    expect_empty_vector(a, "move construction");

    Vector c(5, 1.0);
    c = std::move(b);
    expect(c.size() == 3 && c[0] == 1.0 && c[2] == 3.0,
           "move assignment: the target holds the values");
    expect_empty_vector(b, "move assignment");

    a = Vector(2, 4.0);
    expect(a.size() == 2 && a[1] == 4.0, "assigning a moved-from vector");

    Vector& alias = c;
    c = std::move(alias);
    expect(c.size() == 3 && c[1] == 2.0, "self-move assignment keeps the vector");
}

Tavlex::ode::Odesoln record_ending_at(double t_last) {
    Tavlex::ode::Odesoln sol;
    sol.t = {0.0, t_last};
    sol.y = {Vector(1, 0.0), Vector(1, 0.0)};
    return sol;
}

void check_reached_end() {
    using Tavlex::ode::reached_end;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The bound is t_end - 1e-12 as a double: on it counts, one ulp below not.
    const double bound = 1.0 - 1e-12;
    expect(reached_end(record_ending_at(1.0), 1.0), "a record ending at t_end");
    expect(reached_end(record_ending_at(bound), 1.0), "a record ending at t_end - 1e-12");
    expect(!reached_end(record_ending_at(std::nextafter(bound, -inf)), 1.0),
           "a record ending one ulp below t_end - 1e-12");
    expect(reached_end(record_ending_at(2.0), 1.0), "a record ending past t_end");
    // Beyond about 2**14, t_end - 1e-12 rounds back to t_end itself.
    expect(!reached_end(record_ending_at(std::nextafter(1e6, 0.0)), 1e6),
           "a record one ulp short of t_end = 1e6");
    // A NaN ends every solver's run (the end test compares false), so it counts.
    expect(reached_end(record_ending_at(nan), 1.0), "a record ending at NaN");
    expect(!reached_end(Tavlex::ode::Odesoln{}, 1.0), "an empty record");

    // rk45 itself: y' = -y reaches the end; y' = y^2 from y(0) = 1 blows up at
    // t = 1, where the steps shrink, so 300 attempts end just past t = 1.
    const auto decay = [](double, const Vector& y) { return -y; };
    const auto blow_up = [](double, const Vector& y) { return Vector(1, y[0] * y[0]); };
    Tavlex::ode::RK45Option opts;
    expect(reached_end(Tavlex::ode::rk45(decay, 0.0, 1.0, Vector(1, 1.0), opts), 1.0),
           "rk45 on y' = -y with the defaults");
    opts.max_steps = 300;
    const Tavlex::ode::Odesoln short_run =
        Tavlex::ode::rk45(blow_up, 0.0, 2.0, Vector(1, 1.0), opts);
    expect(!reached_end(short_run, 2.0) && short_run.t.back() < 1.5,
           "rk45 on y' = y^2 stops short within 300 attempts");
    opts.max_steps = 0;
    expect(!reached_end(Tavlex::ode::rk45(decay, 0.0, 1.0, Vector(1, 1.0), opts), 1.0),
           "rk45 without attempts ends at t0");
    expect(reached_end(Tavlex::ode::rk45(decay, 1.0, 1.0, Vector(1, 1.0), opts), 1.0),
           "rk45 without attempts on an empty interval");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string group = argc > 1 ? argv[1] : "";
    if (group == "moves") {
        check_matrix_moves();
        check_vector_moves();
    } else if (group == "reached_end") {
        check_reached_end();
    } else {
        std::fprintf(stderr, "usage: public_contracts moves|reached_end\n");
        return 2;
    }
    if (failures == 0) std::printf("%s: all hold\n", group.c_str());
    return failures == 0 ? 0 : 1;
}
