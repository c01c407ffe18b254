#pragma once

// The whole optimisation API: records, numerical derivatives, gradient
// descent and Adam, Newton's method and BFGS.

#include "tavlex/optim/bfgs.hpp"
#include "tavlex/optim/first_order.hpp"
#include "tavlex/optim/newton.hpp"
#include "tavlex/optim/numerical.hpp"
#include "tavlex/optim/records.hpp"
