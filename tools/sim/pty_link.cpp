#include <stdexcept>

#include "sim_internal.h"

namespace sim {

std::unique_ptr<Link> MakePtyLink(Simulator::State*, bool, std::string*) {
  throw std::runtime_error("pty link not built yet");
}

}  // namespace sim
