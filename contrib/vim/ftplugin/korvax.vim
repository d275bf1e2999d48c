" Vim filetype plugin for korvax sources: ";" comments, and :make assembles
" the buffer through the korvax compiler plugin.
"
" The filetype often changes to korvax after Vim's own detection has loaded
" another assembler's plugin, which leaves b:did_ftplugin set without a way
" to undo it; so this plugin keeps a flag of its own.
if get(b:, 'did_korvax_ftplugin', 0)
  finish
endif
let b:did_ftplugin = 1
let b:did_korvax_ftplugin = 1

setlocal comments=:; commentstring=;\ %s
setlocal iskeyword=@,48-57,_,.
compiler korvax

let b:undo_ftplugin = 'setlocal comments< commentstring< iskeyword< makeprg< errorformat< | unlet! b:did_korvax_ftplugin'
