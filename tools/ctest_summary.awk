# Filters ctest's output for `make test`: a progress line every tenth of the tests, each
# failing test's result line with its full output, and ctest's own closing lines (the pass
# count and the list of failed tests) as ctest prints them.
# ctest -j prints "Start N: name" when a test starts and "K/M Test #N: name ... Passed"
# when it ends; --output-on-failure puts a failing test's output right after its line.
function show(line) { print line; last = line; fflush() }
BEGIN { step = 0; showing = 0; closing = 0; last = "" }
closing { show($0); next }
/tests passed, .* tests failed out of/ {
  closing = 1
  if (last != "") show("")
  show($0)
  next
}
/^ *Start +[0-9]+: / { showing = 0; next }
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
  split($1, count, "/")
  percent = int(count[1] * 100 / count[2])
  if (percent >= step || count[1] == count[2]) {
    show(sprintf("%s: %d of %d tests done (%d%%)", label, count[1], count[2], percent))
    while (step <= percent) step += 10
  }
  showing = $0 !~ / Passed +[0-9.]+ sec$/
  if (showing) show($0)
  next
}
showing { show($0); next }
/^Test project / { show($0) }
