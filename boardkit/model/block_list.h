// A list appended to in blocks of a fixed size that never move: one that
// grows an entry at a time (the cells a placed name covers) is never copied
// into a list twice its size, the two held at once, each time it fills.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace boardkit {

template <class T, std::size_t kBlockBits = 12>
class BlockList {
public:
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;

    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    void push_back(const T& v) {
        if ((size_ & (kBlock - 1)) == 0 && size_ >> kBlockBits == blocks_.size()) blocks_.push_back(std::make_unique<T[]>(kBlock));
        (*this)[size_++] = v;
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace boardkit
