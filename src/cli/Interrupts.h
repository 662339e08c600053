#pragma once

namespace varnel {

// Ctrl-C, a termination request, a closed terminal, a closed pipe or any other signal whose
// default would end the program (StopSignals) ask a long piece of work (render, preview) to stop
// through its own way out, so that nothing half-written is left.
// SIGKILL cannot be caught; the files being written have no name until they are complete.
void CatchInterrupts();

// One of those signals has come since CatchInterrupts.
bool Interrupted();

}  // namespace varnel
