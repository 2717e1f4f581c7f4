function mb = proc_status(field)
%PROC_STATUS  This process's memory from /proc/self/status (Linux), in MB.
%   MB = PROC_STATUS('VmRSS') is the resident memory now, PROC_STATUS('VmHWM') its peak since
%   the process began or the last PROC_STATUS('reset'), which resets the peak to the resident
%   memory now (/proc/self/clear_refs) and returns nothing.
  if strcmp(field, 'reset')
    fid = fopen('/proc/self/clear_refs', 'w');
    if fid < 0, error('proc_status: cannot reset the peak (/proc/self/clear_refs)'); end
    fprintf(fid, '5'); fclose(fid);
    return;
  end
  t = regexp(fileread('/proc/self/status'), [field ':\s*(\d+) kB'], 'tokens', 'once');
  if isempty(t), error('proc_status: no %s in /proc/self/status', field); end
  mb = str2double(t{1}) / 1024;
end
