using System;
using System.Text;

namespace QorvaEngine
{
    // Turns the runtime's stack traces into the log's form: "Class:Method (args) (at file:line)".
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        static void SetProjectFolder(string folder)
        {
            projectFolder = folder == null ? "" : folder.Replace('\\', '/');
            // A character test, not EndsWith(string): the culture-aware comparison would build the
            // collation tables at start-up, for the one call that runs before any script.
            if (projectFolder.Length > 0 && projectFolder[projectFolder.Length - 1] != '/')
                projectFolder += "/";
        }

        static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return String.Empty;
            string[] lines = oldString.Split('\n');
            StringBuilder sb = new StringBuilder(oldString.Length);
            foreach (string raw in lines)
            {
                string line = raw.Trim();
                if (line.Length == 0)
                    continue;
                if (line.StartsWith("at "))
                    line = line.Substring(3);
                if (stripEngineInternalInformation && line.StartsWith("QorvaEngine.SetupCoroutine"))
                    continue;
                if (line.StartsWith("(wrapper "))
                    continue;
                int bracket = line.IndexOf(" [0x");
                string location = null;
                int inIndex = line.LastIndexOf(" in ");
                // "in <module id>:0" is the runtime's placeholder when there is no debug information.
                if (inIndex >= 0 && inIndex + 4 < line.Length && line[inIndex + 4] != '<' && line.IndexOf(':', inIndex) >= 0)
                {
                    location = line.Substring(inIndex + 4).Replace('\\', '/');
                    if (projectFolder.Length > 0 && location.StartsWith(projectFolder))
                        location = location.Substring(projectFolder.Length);
                }
                string method = bracket >= 0 ? line.Substring(0, bracket) : (inIndex >= 0 ? line.Substring(0, inIndex) : line);
                int paren = method.IndexOf(" (");
                string name = paren >= 0 ? method.Substring(0, paren) : method;
                string args = paren >= 0 ? method.Substring(paren) : "";
                int dot = name.LastIndexOf('.');
                if (dot > 0)
                    name = name.Substring(0, dot) + ":" + name.Substring(dot + 1);
                sb.Append(name).Append(args);
                if (location != null)
                    sb.Append(" (at ").Append(location).Append(")");
                sb.Append("\n");
            }
            return sb.ToString();
        }

        // The caller's stack in the log's form, this method left out.
        public static string ExtractStackTrace()
        {
            return PostprocessStacktrace(new System.Diagnostics.StackTrace(1, true).ToString(), true);
        }

        // The outermost exception's "Type: message" and its stack trace, followed by each inner
        // exception's description and stack trace.
        static void ExtractStringFromExceptionInternal(object exceptiono, out string message, out string stackTrace)
        {
            Exception exception = exceptiono as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromException called with an exception that is not of type Exception");
            message = Describe(exception);
            StringBuilder trace = new StringBuilder();
            trace.Append(exception.StackTrace == null ? "" : exception.StackTrace);
            for (Exception inner = exception.InnerException; inner != null; inner = inner.InnerException)
            {
                trace.Append("\nInner exception: ").Append(Describe(inner)).Append("\n");
                trace.Append(inner.StackTrace == null ? "" : inner.StackTrace);
            }
            stackTrace = trace.ToString();
        }

        static string Describe(Exception e)
        {
            string own = e.Message == null ? "" : e.Message.Trim();
            return own.Length > 0 ? e.GetType().Name + ": " + own : e.GetType().Name;
        }
    }
}
