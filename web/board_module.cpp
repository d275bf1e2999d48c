// The virtual board for JavaScript: C functions over one board::Board per
// handle, attached to a machine of the simulator's module (sim_machine).
// Texts pass as C strings in the module's heap; a returned one stays valid
// until the next call on the same handle.
//
//   const board = sim.ccall('board_create', 'number', ['number', 'string'],
//                           [sim._sim_machine(machine), JSON.stringify(wiring)]);
//   if (!board) throw new Error(sim.UTF8ToString(sim._board_error()));
//   JSON.parse(sim.UTF8ToString(sim._board_state_json(board)));
//   sim.ccall('board_input', 'string', ['number', 'string'], [board, JSON.stringify(event)]);  // null or a message
#include <emscripten/emscripten.h>

#include <memory>
#include <string>

#include "board/board.h"

namespace {

struct Handle {
  std::unique_ptr<board::Board> board;
  std::string text;  // the last snapshot or message handed out
};

std::string create_error;  // why the last board_create gave null

}  // namespace

extern "C" {

// A board wired as `wiring_json` says, attached to `machine` after the
// observer it has; null when the wiring is bad (board_error tells why).
EMSCRIPTEN_KEEPALIVE Handle* board_create(sim::Machine* machine, const char* wiring_json) {
  create_error.clear();
  if (!machine) {
    create_error = "no machine to wire the board to";
    return nullptr;
  }
  std::unique_ptr<board::Board> board = board::Board::create(wiring_json ? wiring_json : "", create_error);
  if (!board) return nullptr;
  board->attach(*machine);
  auto* handle = new Handle;
  handle->board = std::move(board);
  return handle;
}

EMSCRIPTEN_KEEPALIVE const char* board_error() { return create_error.c_str(); }

// Detaches the board (the machine gets its observer before back, the
// pins the parts drove are released) and frees it.
EMSCRIPTEN_KEEPALIVE void board_destroy(Handle* handle) { delete handle; }

// After the machine's state was replaced (reset, load, step back).
EMSCRIPTEN_KEEPALIVE void board_sync(Handle* handle) { handle->board->sync(); }

// The snapshot for drawing: {"cycle": n, "parts": [{"id", "type", ...}]}.
EMSCRIPTEN_KEEPALIVE const char* board_state_json(Handle* handle) {
  handle->text = handle->board->state_json();
  return handle->text.c_str();
}

// An input event {"part": id, "action": ..., ...}; null when the board took
// it, else the message.
EMSCRIPTEN_KEEPALIVE const char* board_input(Handle* handle, const char* input_json) {
  if (handle->board->input(input_json ? input_json : "", handle->text)) return nullptr;
  return handle->text.c_str();
}

}  // extern "C"
