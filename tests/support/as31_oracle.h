// The independent assembler's side of korvax-port's byte comparisons: an
// Intel-style original written in as31's dialect (a mechanical translation
// by sed and a few rules of quoting), its include lines replaced by the files
// they name.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

std::vector<std::string> lines_of(const std::string& text);

// Quoted texts as as31 reads them: in double quotes with backslash escapes;
// a constant of two characters outside .db as the number it stands for.
std::string as31_quotes(const std::string& line);

// work/source in as31's dialect: sed with `rules`'s own oracle.sed when it
// has one, then tests/port/as31_dialect.sed, then the quotes, after the lines
// of `rules`'s oracle.prelude.
std::string as31_source(const std::filesystem::path& rules, const std::string& work,
                        const std::string& source = "source.a51");

// The original as the other assemblers read it: each include line replaced by
// the file it names, looked for beside the including file, in the main
// file's folder and then in the -I folders of `args`. An include of a file
// that is not there stays (a register file korvax-port drops). The files
// put in are added to `used` when it is given.
std::string flattened(const std::filesystem::path& file, const std::filesystem::path& root,
                      const std::vector<std::string>& args, std::vector<std::filesystem::path>* used = nullptr);
