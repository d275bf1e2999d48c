// The Debug Adapter Protocol over a byte stream: requests in, responses and
// events out, with the program run in slices between reads so that a pause
// or a disconnect is answered while it runs.
#pragma once

namespace dap {

// Serves until the client disconnects or closes the input; the exit status.
int serve(int input_fd, int output_fd);

}  // namespace dap
