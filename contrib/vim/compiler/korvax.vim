" Vim compiler plugin for korvax, the 8051 cross-assembler.
"
" It is part of the Vim package contrib/vim (see the README), or copy it to
" ~/.vim/compiler/korvax.vim. Say :compiler korvax in a source buffer (or add
" "autocmd FileType korvax compiler korvax" to your vimrc; the korvax
" filetype plugin does it). Then :make assembles the program and fills the
" quickfix list from its error file; :cfile prog.err reads an error file
" written earlier.
"
" The program is the buffer's file, unless a project file korvax.options in
" its folder or one above names a main file (a word without a leading "-" or
" "/", relative to that folder): then :make assembles that main file, with
" the chip and case options (-8031 ... -80537, -c) the project file gives.
" korvax runs in the main file's folder, where its #include names resolve.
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

let s:cpo_save = &cpo
set cpo&vim

" [main file, option words] of the buffer's program.
function! s:program() abort
  let main = expand('%:p')
  let words = []
  let project = findfile('korvax.options', escape(expand('%:p:h'), ' ,;') . ';')
  if project ==# ''
    return [main, words]
  endif
  let root = fnamemodify(project, ':p:h')
  let named = 0
  for line in readfile(project)
    for word in split(substitute(line, ';.*', '', ''))
      if word =~# '^[-/][8cC]'
        call add(words, word)
      elseif word !~# '^[-/]' && !named
        let named = 1
        let main = word =~# '^/' ? word : root . '/' . word
      endif
    endfor
  endfor
  return [simplify(main), words]
endfunction

" korvax writes its findings into BASE.err (-e), BASE being the file name
" cut at its first dot that follows another character (a.b.asm gives a.err).
" The entries are written by the listing step, which runs only with a
" display or a listing, so -d is given and its output discarded (-qx). The
" shell then names the folder when it is not Vim's (for %D) and hands the
" error file to :make.
function! s:makeprg() abort
  let [main, words] = s:program()
  let folder = fnamemodify(main, ':h')
  let name = fnamemodify(main, ':t')
  let base = matchstr(name, '^.[^.]*')
  let run = 'korvax ' . join(map([name] + words, 'shellescape(v:val)')) . ' -e -d -qx; '
  if folder ==# fnamemodify(getcwd(), ':p:h')
    return run . 'cat ' . shellescape(base . '.err')
  endif
  return 'cd ' . shellescape(folder) . ' && ' . run . '{ echo ' . shellescape('korvax: entering ' . folder)
        \ . '; cat ' . shellescape(base . '.err') . '; }'
endfunction

let b:korvax_makeprg = s:makeprg()
execute 'CompilerSet makeprg=' . escape(b:korvax_makeprg, ' \|"')

" The project file may change between :compiler and :make: the command is
" made again before each :make, unless it was set by hand meanwhile.
function! s:refresh() abort
  if exists('b:korvax_makeprg') && &l:makeprg ==# b:korvax_makeprg
    let b:korvax_makeprg = s:makeprg()
    let &l:makeprg = b:korvax_makeprg
  endif
endfunction
augroup korvax_compiler
  autocmd!
  autocmd QuickFixCmdPre make call <SID>refresh()
augroup END

CompilerSet errorformat=
      \%Dkorvax:\ entering\ %f,
      \%-G%\\d%\\+\ error(s)\ encountered,
      \%-G,
      \%E%f\ \	%\\s%#%l\ \	%\\s%#%*\\d\ %m,
      \%C%m

let &cpo = s:cpo_save
unlet s:cpo_save
