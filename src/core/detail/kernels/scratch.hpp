#pragma once

// Scratch memory of the blocked kernels (packed operands, panel copies).

#include <cstddef>
#include <new>

namespace Tavlex::detail {

/// `count` doubles aligned to a cache line, left uninitialised (the kernels
/// write every element before reading it); freed on every exit path.
class AlignedScratch {
  public:
    explicit AlignedScratch(std::size_t count)
        : data_(count == 0 ? nullptr
                           : static_cast<double*>(::operator new(count * sizeof(double), kAlign))) {
    }
    ~AlignedScratch() {
        if (data_ != nullptr) ::operator delete(data_, kAlign);
    }
    AlignedScratch(const AlignedScratch&) = delete;
    AlignedScratch& operator=(const AlignedScratch&) = delete;
    double* get() const noexcept { return data_; }

  private:
    static constexpr std::align_val_t kAlign{64};
    double* data_;
};

}  // namespace Tavlex::detail
