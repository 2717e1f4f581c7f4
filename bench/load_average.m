function s = load_average()
%LOAD_AVERAGE  The machine's load average over 1, 5 and 15 minutes (/proc/loadavg), as text.
  s = strtrim(fileread('/proc/loadavg'));
  s = strjoin(strsplit(s)(1:3), ' ');
end
