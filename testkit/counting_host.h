// A host over another one that counts the frames it is given to show: its clock, events, waits
// and frames are the inner host's; the rest is what every Host has by default (no sound device,
// no hand-over to a child).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "host/host.h"

namespace testkit {

class CountingHost : public pc::Host {
  public:
    CountingHost(std::unique_ptr<pc::Host> inner, int* presents)
        : inner_(std::move(inner)), presents_(presents) {}
    bool realtime() const override { return inner_->realtime(); }
    int64_t now_ns() override { return inner_->now_ns(); }
    void poll(std::vector<pc::HostEvent>& out) override { inner_->poll(out); }
    void wait(int64_t timeout_ns, std::vector<pc::HostEvent>& out) override {
        inner_->wait(timeout_ns, out);
    }
    void present(const pc::Frame& frame) override {
        ++*presents_;
        inner_->present(frame);
    }

  private:
    std::unique_ptr<pc::Host> inner_;
    int* presents_;
};

}  // namespace testkit
