" Vim compiler plugin for korvax, the 8051 cross-assembler.
"
" It is part of the Vim package contrib/vim (see the README), or copy it to
" ~/.vim/compiler/korvax.vim. Say :compiler korvax in a source buffer (or add
" "autocmd FileType korvax compiler korvax" to your vimrc).
" Then :make assembles the current file and fills the quickfix list from its
" error file; :cfile prog.err reads an error file written earlier.
"
" An error file starts with the line "N error(s) encountered" and an empty
" line. Each faulty statement then has an entry: the file name, a space, a
" tab, its line in that file (6 wide), a space, a tab, its line counted over
" all files (6 wide), a space and the message. Further messages of the same
" statement follow on lines of their own.

if exists("current_compiler")
  finish
endif
let current_compiler = "korvax"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

" korvax writes its findings into BASE.err (-e); the entries are written by
" the listing step, which runs only with a display or a listing, so -d is
" given and its output discarded (-qx). The shell then hands the error file
" to :make. (The base name is cut at the first dot: for a.b.asm use
" :cfile a.err.)
CompilerSet makeprg=korvax\ %\ -e\ -d\ -qx;\ cat\ %:r.err

CompilerSet errorformat=
      \%-G%\\d%\\+\ error(s)\ encountered,
      \%-G,
      \%E%f\ \	%\\s%#%l\ \	%\\s%#%*\\d\ %m,
      \%C%m
