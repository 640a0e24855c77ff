// Writes a realistic assembler source of a given size for the zorvan benchmark:
// procedures with labels, tab- and space-indented instructions, push groups in
// both cases with comments, pop sequences, blank lines and comment blocks, all
// lines ending with CR LF.
//   zorvan_generate MEGABYTES FILE
#include <cstdio>
#include <cstdlib>
#include <string>

// Builds one procedure at a time in a reused string, writes it out whole and goes on until the
// counted bytes reach the target, so the text ends on a complete procedure and may pass the target
// by less than one block. Variation comes from the procedure number and a generator with a fixed
// seed, so the same size gives the same text on every run.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorvan_generate MEGABYTES FILE\n");
    return 2;
  }
  const unsigned long long target = std::strtoull(argv[1], nullptr, 10) * 1024 * 1024;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  static const char* registers[] = {"ax", "bx", "cx", "dx", "si", "di", "bp", "es", "ds"};
  std::string block;
  unsigned long long written = 0;
  unsigned seed = 12345;
  // Takes the high half of the state because the low bits of such a generator repeat after short
  // periods. With 32-bit unsigned wrapping, the first call turns 12345 into 3554416254, whose
  // upper 16 bits are 54236.
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (unsigned long long procedure = 0; written < target; ++procedure) {
    block.clear();
    block += ";------------------------------------------------------------\r\n";
    block += "; procedure " + std::to_string(procedure) + ": moves a block of words\r\n";
    block += ";------------------------------------------------------------\r\n";
    block += "proc_" + std::to_string(procedure) + "\tproc\tnear\r\n";
    const char* indent = procedure % 3 == 0 ? "        " : "\t";
    const char* push = procedure % 4 == 1 ? "PUSH" : "push";
    // Gives 2 to 6, below the nine registers, so no register repeats within a group. Procedure 0
    // gets 2 + 54236 % 5 = 3: ax, bx, cx.
    unsigned saved = 2 + next(5);
    for (unsigned i = 0; i < saved; ++i) {
      block += indent;
      block += push;
      block += i % 2 ? "\t" : "    ";
      block += registers[(i + procedure) % 9];
      if (i == 0) block += "\t\t; keep the caller's registers";
      block += "\r\n";
    }
    block += indent + std::string("mov     bp,sp\r\n");
    block += indent + std::string("mov     cx,word ptr [bp+") + std::to_string(4 + next(8) * 2) + "]\r\n";
    block += "next_" + std::to_string(procedure) + ":\r\n";
    for (unsigned i = 0, body = 3 + next(6); i < body; ++i) {
      block += indent;
      block += i % 2 ? "lodsw\r\n" : "add     ax,word ptr es:[di+2]   ; sum the next word\r\n";
    }
    block += indent + std::string("push    word ptr [bx+si]\r\n");
    block += indent + std::string("push    offset msg_") + std::to_string(procedure) + "\r\n";
    block += indent + std::string("call    print\r\n");
    block += indent + std::string("loop    next_") + std::to_string(procedure) + "\r\n";
    // Same indices backwards, so pops mirror the pushes (cx, bx, ax for procedure 0); testing
    // before decrementing keeps the unsigned index from wrapping inside the body.
    for (unsigned i = saved; i-- > 0;) block += indent + std::string("pop     ") + registers[(i + procedure) % 9] + "\r\n";
    block += indent + std::string("ret\r\n");
    block += "proc_" + std::to_string(procedure) + "\tendp\r\n\r\n";
    std::fwrite(block.data(), 1, block.size(), out);
    written += block.size();
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
