# Sourced by scripts/test.sh and scripts/test-windows.sh.
# Prints "passed failed skipped" for a ctest JUnit report. A test passed when it ran and
# succeeded; it failed when it failed, timed out or could not run; it is skipped only when it
# ended with its skip return code.
junit_counts() {
    awk '
        function settle() { if (pending) bad++; pending = 0 }
        /^[[:space:]]*<testcase / {
            settle()
            match($0, /status="[a-z]*"/)
            status = substr($0, RSTART + 8, RLENGTH - 9)
            if (status == "run") ok++
            else if (status == "notrun") pending = 1
            else bad++
            next
        }
        pending && /^[[:space:]]*<skipped message="SKIP_RETURN_CODE=/ { skip++; pending = 0; next }
        pending { settle() }
        END { settle(); print ok + 0, bad + 0, skip + 0 }
    ' "$1"
}
