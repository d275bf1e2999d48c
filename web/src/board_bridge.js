// The virtual board in the simulator's worker: the board module's C
// functions (web/board_module.cpp, linked into korvax-sim.js) behind a small
// object. The board attaches to the machine after the worker's own observer.
//
//   const board = createBoard(sim, sim._sim_machine(handle), wiring);  // throws on a bad wiring
//   sim._sim_run(handle, cycles);
//   postMessage({ board: board.state() });
//   board.input({ part: 'keypad', action: 'press', key: '5' });      // null, or why not
//   board.sync();     // after sim_reset, sim_load_* or a step back
//   board.destroy();  // before the machine is destroyed

// `machine` is the sim::Machine* that sim_machine gives.
export function createBoard(module, machine, wiring) {
  let handle = module.ccall('board_create', 'number', ['number', 'string'], [machine, JSON.stringify(wiring ?? { parts: [] })]);
  if (!handle) throw new Error(module.UTF8ToString(module._board_error()));
  const live = () => {
    if (!handle) throw new Error('the board has been destroyed');
    return handle;
  };
  return {
    // {cycle, parts: [{id, type, ...}]}: what each part shows now.
    state() {
      return JSON.parse(module.UTF8ToString(module._board_state_json(live())));
    },
    // An event of the board view ({part, action, index | key | text | bytes}):
    // null when the board took it, else the message.
    input(event) {
      const message = module.ccall('board_input', 'string', ['number', 'string'], [live(), JSON.stringify(event)]);
      return message || null;
    },
    sync() {
      module._board_sync(live());
    },
    destroy() {
      if (handle) module._board_destroy(handle);
      handle = 0;
    },
  };
}
