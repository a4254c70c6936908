// The far heap: first-fit paragraph blocks in the machine's conventional memory.
#include "dos/dos_state.h"

namespace pc::dos {

// Hands out paragraph blocks from a range of the machine's memory, with the bookkeeping in blocks_
// outside that memory. init must run first and starts with one free block; alloc splits free
// blocks and free joins them again, so the list stays sorted and without gaps.
void FarHeap::init(uint8_t* mem, uint32_t first_linear, uint32_t end_linear) {
    mem_ = mem;
    // The start rounds up and the end down, so only whole paragraphs inside the given range are
    // used.
    first_para_ = (first_linear + 15) / 16;
    end_para_ = end_linear / 16;
    blocks_.clear();
    if (end_para_ > first_para_) blocks_.push_back({first_para_, end_para_ - first_para_, false});
}

void* FarHeap::alloc(unsigned long nbytes) {
    if (nbytes == 0 || !mem_ || nbytes > 0xFFFFFul) return nullptr;
    // 100 bytes need 7 paragraphs of data and 1 of header, 8 in all.
    uint32_t need = static_cast<uint32_t>((nbytes + 15) / 16) + 1;  // data + header
    for (size_t i = 0; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        if (b.used || b.paras < need) continue;
        if (b.paras > need) {
            Block rest{b.para + need, b.paras - need, false};
            b.paras = need;
            // The insert can move the vector's storage, so b is shortened before it and the block
            // is looked up again after it.
            blocks_.insert(blocks_.begin() + static_cast<long>(i) + 1, rest);
        }
        Block& got = blocks_[i];
        got.used = true;
        return mem_ + (got.para + 1) * 16;
    }
    return nullptr;
}

bool FarHeap::free(void* p) {
    if (!p || !mem_) return false;
    uint8_t* q = static_cast<uint8_t*>(p);
    if (q < mem_ + first_para_ * 16 || q >= mem_ + end_para_ * 16) return false;
    uint32_t linear = static_cast<uint32_t>(q - mem_);
    if (linear % 16 != 0) return false;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        // A block's data starts one paragraph after its header, so only the exact address alloc
        // returned matches; a pointer into the middle or a second free does not.
        if (blocks_[i].para + 1 != linear / 16 || !blocks_[i].used) continue;
        blocks_[i].used = false;
        // The following block is merged first, while index i still holds; merging into the
        // previous one then removes entry i itself.
        if (i + 1 < blocks_.size() && !blocks_[i + 1].used) {
            blocks_[i].paras += blocks_[i + 1].paras;
            blocks_.erase(blocks_.begin() + static_cast<long>(i) + 1);
        }
        if (i > 0 && !blocks_[i - 1].used) {
            blocks_[i - 1].paras += blocks_[i].paras;
            blocks_.erase(blocks_.begin() + static_cast<long>(i));
        }
        return true;
    }
    return false;
}

unsigned long FarHeap::coreleft() const {
    unsigned long n = 0;
    for (const Block& b : blocks_)
        if (!b.used) n += static_cast<unsigned long>(b.paras) * 16;
    return n;
}

unsigned long FarHeap::largest_paras() const {
    unsigned long n = 0;
    // One paragraph goes to the header, so a free block of a single paragraph counts as 0.
    for (const Block& b : blocks_)
        if (!b.used && b.paras - 1 > n) n = b.paras - 1;
    return n;
}

}  // namespace pc::dos
