// One source holding every instruction form, with every register and both
// @Ri, assembled by korvax and by the independent as31: the bytes must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

// "Rn" stands for r0-r7 and "@Ri" for @r0 and @r1, one line each. Each line
// carries the label l<k>; "back" names the line's own label (a backward or
// zero-distance reference) and "ahead" the next line's (a forward one, which
// korvax resolves in pass 2). Rows follow the opcode map, one high nibble each.
// clang-format off
const char* const forms[] = {
    "nop", "ajmp back", "ljmp ahead", "rr a", "inc a", "inc 30h", "inc @Ri", "inc Rn",
    "jbc 20h,ahead", "acall back", "lcall ahead", "rrc a", "dec a", "dec sp", "dec @Ri", "dec Rn",
    "jb acc.7,back", "ajmp ahead", "ret", "rl a", "add a,#5", "add a,b", "add a,@Ri", "add a,Rn",
    "jnb p3.2,ahead", "acall ahead", "reti", "rlc a", "addc a,#0ffh", "addc a,40h", "addc a,@Ri", "addc a,Rn",
    "jc back", "orl 30h,a", "orl p1,#0fh", "orl a,#80h", "orl a,31h", "orl a,@Ri", "orl a,Rn",
    "jnc ahead", "anl 30h,a", "anl psw,#0e7h", "anl a,#0fh", "anl a,32h", "anl a,@Ri", "anl a,Rn",
    "jz back", "xrl 30h,a", "xrl 30h,#0ffh", "xrl a,#55h", "xrl a,33h", "xrl a,@Ri", "xrl a,Rn",
    "jnz ahead", "orl c,acc.0", "jmp @a+dptr", "mov a,#12h", "mov 30h,#34h", "mov @Ri,#1", "mov Rn,#10",
    "sjmp back", "anl c,20h", "movc a,@a+pc", "div ab", "mov 30h,31h", "mov 30h,@Ri", "mov 30h,Rn",
    "mov dptr,#1234h", "mov dptr,#ahead", "mov p1.0,c", "movc a,@a+dptr",
    "subb a,#1", "subb a,34h", "subb a,@Ri", "subb a,Rn",
    "orl c,/21h", "mov c,acc.7", "inc dptr", "mul ab", "mov @Ri,30h", "mov Rn,30h",
    "anl c,/acc.7", "cpl 20h", "cpl c", "cjne a,#10,ahead", "cjne a,30h,back", "cjne @Ri,#1,ahead",
    "cjne Rn,#0,back", "push acc", "clr p1.7", "clr c", "swap a", "xch a,30h", "xch a,@Ri", "xch a,Rn",
    "pop psw", "setb 20h", "setb c", "setb cy", "da a", "djnz 30h,ahead", "xchd a,@Ri", "djnz Rn,back",
    "movx a,@dptr", "movx a,@Ri", "clr a", "mov a,30h", "mov a,@Ri", "mov a,Rn",
    "movx @dptr,a", "movx @Ri,a", "cpl a", "mov 30h,a", "mov @Ri,a", "mov Rn,a",
    "MOV A,R7", "ADD A,@R1", "MOVX @DPTR,A", "DJNZ R5,back", "Movc A,@A+DPTR", "mov a,#'z'",
};
// clang-format on

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string all_forms_source() {
  std::ostringstream source;
  int line = 0;
  auto emit = [&](const std::string& form) {
    std::string text = replace_all(form, "back", "l" + std::to_string(line));
    text = replace_all(text, "ahead", "l" + std::to_string(line + 1));
    source << "l" << line << ":\t" << text << "\n";
    ++line;
  };
  for (std::string form : forms) {
    if (form.find("Rn") != std::string::npos) {
      for (int n = 0; n < 8; ++n) emit(replace_all(form, "Rn", "r" + std::to_string(n)));
    } else if (form.find("@Ri") != std::string::npos) {
      for (int i = 0; i < 2; ++i) emit(replace_all(form, "@Ri", "@r" + std::to_string(i)));
    } else {
      emit(form);
    }
  }
  source << "l" << line << ":\tnop\n";
  return source.str();
}

// The data records of an Intel HEX file, byte by address.
std::map<unsigned, unsigned> hex_image(const std::string& text) {
  std::map<unsigned, unsigned> image;
  std::istringstream lines(text);
  std::string record;
  while (std::getline(lines, record)) {
    if (!record.empty() && record.back() == '\r') record.pop_back();
    if (record.size() < 11 || record[0] != ':') continue;
    auto field = [&](std::size_t at, std::size_t digits) {
      return static_cast<unsigned>(std::stoul(record.substr(at, digits), nullptr, 16));
    };
    if (field(7, 2) != 0) continue;
    const unsigned count = field(1, 2);
    const unsigned address = field(3, 4);
    for (unsigned i = 0; i < count; ++i) image[address + i] = field(9 + 2 * i, 2);
  }
  return image;
}

TEST(As31Differential, EveryFormGivesTheSameBytes) {
  REQUIRE_PROGRAM("as31", "as31");
  const std::string dir = make_temp_dir("korvax-as31");
  write_file(dir + "/forms.asm", all_forms_source());

  RunResult ours = run_program(dir, KORVAX_BINARY, {"forms.asm", "-o"});
  ASSERT_EQ(ours.status, 0) << ours.output;
  RunResult theirs = run_program(dir, "as31", {"-Fhex", "-Oas31.hex", "forms.asm"});
  ASSERT_EQ(theirs.status, 0) << theirs.output << theirs.errors;

  const std::map<unsigned, unsigned> expected = hex_image(read_file(dir + "/as31.hex"));
  const std::map<unsigned, unsigned> actual = hex_image(read_file(dir + "/forms.obj"));
  ASSERT_GT(expected.size(), 300u);  // as31 assembled the whole source
  EXPECT_EQ(actual.size(), expected.size());
  for (const auto& [address, byte] : expected) {
    auto found = actual.find(address);
    ASSERT_NE(found, actual.end()) << "no byte at " << std::hex << address;
    EXPECT_EQ(found->second, byte) << "at " << std::hex << address;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
