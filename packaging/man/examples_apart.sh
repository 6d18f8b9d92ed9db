#!/bin/sh
# A blank line after each line of an "Examples:" block: help2man would
# otherwise fill the examples into one paragraph.
exec awk '/^Examples?:/ { block = 1; print; next }
          block && /^$/ { block = 0 }
          block { print; print ""; next }
          { print }'
