#pragma once

// The elimination kernels are dispatched like the core kernels, on the same
// instruction sets.

#include "core/detail/kernels/isa.hpp"

namespace Tavlex::linalg::detail {

using Tavlex::detail::best_isa;
using Tavlex::detail::Isa;
using Tavlex::detail::isa_from_name;
using Tavlex::detail::isa_name;
using Tavlex::detail::isa_supported;
using Tavlex::detail::IsaVariants;
using Tavlex::detail::pick;

}  // namespace Tavlex::linalg::detail
