#pragma once

// The whole optimisation API: records, numerical derivatives, gradient
// descent and Adam, Newton's method and BFGS.

#include "optim/bfgs.hpp"
#include "optim/first_order.hpp"
#include "optim/newton.hpp"
#include "optim/numerical.hpp"
#include "optim/records.hpp"
